// Base of the class factories and the COM handler classes: counts the live
// object and re-reads the log switch when an object is made and destroyed.
// Built before and destroyed after the derived part, so the count covers the
// object's whole life, a derived constructor that fails included.
#pragma once

class RefCountedObject {
 public:
  RefCountedObject();
  ~RefCountedObject();
};
