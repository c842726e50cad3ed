# Runs the art generator into OUT and fails unless every file it writes equals the file of
# the same name under RESOURCES.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_art.py failed: ${result}")
endif()
file(GLOB_RECURSE generated RELATIVE ${OUT} ${OUT}/*)
if(NOT generated)
  message(FATAL_ERROR "make_art.py wrote nothing")
endif()
foreach(file ${generated})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${file} ${RESOURCES}/${file}
    RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${file} differs from what tools/make_art/make_art.py draws; run it")
  endif()
endforeach()
