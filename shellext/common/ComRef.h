// Owner of one reference on a COM object: released when the owner goes.
#pragma once

#include <unknwn.h>

#include "sync/util/UniqueHandle.h"

template <class T>
struct ComReleaseTraits {
  using Type = T*;
  static Type None() { return nullptr; }
  static bool IsValid(Type object) { return object != nullptr; }
  static void Close(Type object) { object->Release(); }
};

template <class T>
using ComRef = UniqueResource<ComReleaseTraits<T>>;
