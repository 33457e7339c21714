#include "shellext/common/ClassFactory.h"

#include <gtest/gtest.h>
#include <shobjidl.h>

#include <new>

#include "shellext/common/ModuleGlobals.h"
#include "tests/support/UnknownOnlyObject.h"

namespace {

// Kept outside the classes because the factory makes and destroys the instances itself, leaving
// the tests no object to ask afterwards.
int constructed = 0;
int destroyed = 0;

class Counted : public UnknownOnlyObject {
 public:
  Counted() { ++constructed; }
  ~Counted() override { ++destroyed; }
};

// Runs out of memory half-way through its construction.
class FailsToConstruct : public Counted {
 public:
  // Counted is complete when this throws, so the language runs its destructor: both tallies rise
  // by one.
  FailsToConstruct() { throw std::bad_alloc(); }
};

class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    constructed = destroyed = 0;
    liveBefore_ = LiveObjectCount;
  }
  // Factories and their instances both count, so one factory with one instance gives 2.
  int Live() const { return LiveObjectCount - liveBefore_; }

  int liveBefore_ = 0;
};

TEST_F(ClassFactoryTest, QueryInterfaceOffersUnknownAndClassFactoryOnly) {
  auto* factory = new ClassFactory<Counted>();
  EXPECT_EQ(Live(), 1);
  // A factory built directly starts without a reference; the two successful QueryInterface calls
  // below raise the count to 2.
  EXPECT_EQ(factory->refCount, 0);

  void* asFactory = nullptr;
  void* asUnknown = nullptr;
  ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, &asFactory), S_OK);
  ASSERT_EQ(factory->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
  EXPECT_EQ(asFactory, asUnknown);
  EXPECT_EQ(asFactory, static_cast<IClassFactory*>(factory));
  EXPECT_EQ(factory->refCount, 2);

  // Starting from a non-null value proves that a refused call clears the pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->QueryInterface(IID_IContextMenu, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(factory->refCount, 2);

  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(Live(), 0);
}

TEST_F(ClassFactoryTest, ReleaseAtZeroFreesTheFactory) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CreateClassFactory<Counted>(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  // CreateClassFactory already handed out one reference, so the first AddRef answers 2.
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->AddRef(), 3u);
  EXPECT_EQ(factory->Release(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(Live(), 1);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(Live(), 0);
}

TEST_F(ClassFactoryTest, LockServerDoesNothing) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CreateClassFactory<Counted>(IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // Reaching 0 at once shows that LockServer(TRUE) left no reference behind.
  EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ClassFactoryTest, FactoryNotOfferingTheInterfaceIsNotKept) {
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateClassFactory<Counted>(IID_IContextMenu, &factory), E_NOINTERFACE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(Live(), 0);
}

TEST_F(ClassFactoryTest, CreateInstance) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CreateClassFactory<Counted>(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);

  // Made and handed out with one reference.
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  EXPECT_EQ(static_cast<Counted*>(object)->refCount, 1);
  EXPECT_EQ(Live(), 2);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);

  // Aggregation: nothing is made.
  void* result = reinterpret_cast<void*>(1);
  // The factory merely serves as a non-null outer object here.
  EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &result), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(constructed, 1);

  // An interface the object lacks: made and destroyed again.
  result = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, &result), E_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(constructed, 2);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(Live(), 1);

  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(Live(), 0);
}

// COM's contract says ppv is never null; a host that breaks it gets
// E_POINTER, with nothing made or counted, instead of a write through null.
TEST_F(ClassFactoryTest, ANullOutPointerIsRefusedBeforeAnythingIsMade) {
  EXPECT_EQ(CreateClassFactory<Counted>(IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(Live(), 0);

  auto* factory = new ClassFactory<Counted>();
  ASSERT_EQ(factory->AddRef(), 1u);
  EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(factory->QueryInterface(IID_IContextMenu, nullptr), E_POINTER);
  EXPECT_EQ(factory->refCount, 1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(constructed, 0);
  EXPECT_EQ(Live(), 1);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(Live(), 0);
}

TEST_F(ClassFactoryTest, ConstructionOutOfMemoryIsUndone) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(
      CreateClassFactory<FailsToConstruct>(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
      S_OK);
  void* result = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &result), E_OUTOFMEMORY);
  EXPECT_EQ(result, nullptr);
  // The base parts were built and destroyed again.
  EXPECT_EQ(constructed, 1);
  EXPECT_EQ(destroyed, 1);
  // Only the factory remains; the failed instance left nothing in the count.
  EXPECT_EQ(Live(), 1);
  factory->Release();
  EXPECT_EQ(Live(), 0);
}

}  // namespace
