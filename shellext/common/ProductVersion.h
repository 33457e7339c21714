// The product version: the version text and, through the class-identifier
// template, the class identifiers follow these three numbers.
#pragma once

#include <string>

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 7;
constexpr int kVersionPatch = 2;

// "2.7.2".
std::wstring GetVersionString();
