# Warnings for every target of ours; call vantrel_warnings(target) after add_library/add_executable.
function(vantrel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
  endif()
endfunction()

# Adds every CMakeLists.txt-bearing subfolder of the current folder, so that test and
# benchmark suites can be added folder by folder. VANTREL_ONLY_SUITES (a list of folder
# names) limits a build to some suites while others are being worked on.
set(VANTREL_ONLY_SUITES "" CACHE STRING "Only these test/bench/tool subfolders (empty: all)")
function(vantrel_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(VANTREL_ONLY_SUITES AND NOT child IN_LIST VANTREL_ONLY_SUITES)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
