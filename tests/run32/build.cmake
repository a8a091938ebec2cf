# The 32-bit run may execute under emulation, where each process start is costly, so the i686
# build makes one program of the tests of every folder: each folder's test_<name> is an object
# library there (see the top CMakeLists.txt), linked into test_all32 with whatever its folder
# build file gives it. Linking a folder's target also builds what that folder's tests need
# beside the program in bin/ (test DLLs, child programs).
if(QV_ARCH STREQUAL "i686")
  add_executable(test_all32)
  target_link_libraries(test_all32 PRIVATE qv_testing gmock gtest_main)
  qv_strict(test_all32)
  add_dependencies(test_all32 qvmodule)
  foreach(name ${QV_TEST_FOLDERS})
    target_link_libraries(test_all32 PRIVATE test_${name})
    add_dependencies(test_all32 test_${name})
  endforeach()
endif()
