# Exploit mitigations that mingw-w64 gives without adding a runtime DLL: the stack protector's
# and the fortified functions' support library (libssp) is linked statically like the rest of
# the runtime. Applied to everything built here, so the tests run the code as it ships.
set(qv_code "$<COMPILE_LANGUAGE:C,CXX>")

# Canaries in functions with arrays or address-taken locals; overflows of known-size buffers in
# the string and stdio functions caught at run time (mingw-w64 fortifies level 2 at most);
# bounds checks in the C++ standard library; locals start zeroed rather than with stale stack.
add_compile_options("$<${qv_code}:-fstack-protector-strong>" "$<${qv_code}:-ftrivial-auto-var-init=zero>")
add_compile_definitions("$<${qv_code}:_FORTIFY_SOURCE=2>" "$<${qv_code}:_GLIBCXX_ASSERTIONS>")

# Relocatable anywhere (ASLR) with its relocation table kept, data never executable (DEP).
add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat LINKER:--enable-reloc-section)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  # ASLR over the whole 64-bit address space.
  add_link_options(LINKER:--high-entropy-va)
endif()

# The shipped DLL also carries a build id (a CodeView record that ties it to its debug file)
# and, in the 32-bit build, says it registers no SEH handlers: no handler inside it may then be
# called, which is what SafeSEH tables would give and GNU ld cannot write. The package checks
# confirm that no code in it installs a handler.
function(qv_harden_module target)
  target_link_options(${target} PRIVATE LINKER:--build-id)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE LINKER:--no-seh)
  endif()
endfunction()
