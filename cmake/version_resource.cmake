# The module's version resource: its numbers from the project version, the commit from git at
# build time (a build step of its own, so a new commit needs no new configure).
set(QV_VERSION_TWEAK "${PROJECT_VERSION_TWEAK}")
if(QV_VERSION_TWEAK STREQUAL "")
  set(QV_VERSION_TWEAK 0)
endif()
set(QV_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${QV_VERSION_TWEAK}")

function(qv_add_version_resource target rc_file)
  set(generated "${CMAKE_BINARY_DIR}/generated")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/qv_version.h.in" "${generated}/qv_version.h" @ONLY)
  add_custom_target(${target}_commit
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DOUTPUT=${generated}/qv_build_commit.h"
            -P "${CMAKE_SOURCE_DIR}/cmake/write_build_commit.cmake"
    BYPRODUCTS "${generated}/qv_build_commit.h"
    VERBATIM)
  target_sources(${target} PRIVATE "${rc_file}")
  set_source_files_properties("${rc_file}" PROPERTIES
    OBJECT_DEPENDS "${generated}/qv_version.h;${generated}/qv_build_commit.h")
  target_include_directories(${target} PRIVATE "${generated}")
  add_dependencies(${target} ${target}_commit)
endfunction()
