# The version check: reads a DLL's version resource through GetFileVersionInfoW and
# VerQueryValueW, as installers and Explorer do. Run under wine64 by scripts/package.sh.
if(QV_ARCH STREQUAL "x86_64")
  add_executable(version_check "${CMAKE_CURRENT_LIST_DIR}/version_check.cpp")
  target_link_libraries(version_check PRIVATE version)
  target_link_options(version_check PRIVATE -municode)
  qv_strict(version_check)
endif()
