#pragma once
#include <typeinfo>

// Whether `object` is an interface pointer of an object of `type` that this module built, decided
// without trusting anything the pointer leads to: the host may hand back a pointer of its own, a
// stale one or any other. Its first word is read only where memory is readable, and taken as a
// table of slots only when it lies inside this module's image; then the table's type entry (the
// word before it) must be `type` itself.
bool IsModuleObjectOfType(const void* object, const std::type_info& type) noexcept;
