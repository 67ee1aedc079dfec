# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(mivo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# mivo_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TRANSPORT binding] [LABEL label]
# [PROPERTIES ...]): a GoogleTest executable under CTest; TRANSPORT names the transport binding
# (or double) that the client layers it links call; LABEL is its tests' ctest label (default
# unit: `ctest -L unit` is the quick loop); PROPERTIES are given to each of its tests.
function(mivo_gtest name)
  cmake_parse_arguments(T "" "TRANSPORT;LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_TRANSPORT)
    set_target_properties(${name} PROPERTIES MIVO_TRANSPORT ${T_TRANSPORT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES})
endfunction()
