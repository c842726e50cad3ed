# The preview's sources, included by the preview library and by the fuzz build, which
# compiles the JPEG conversion once more with coverage. The paths are absolute so that
# either folder can include this file.
set(VANTREL_PREVIEW_CONVERSION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bmp_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_to_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cpp)
if(WIN32)
  list(APPEND VANTREL_PREVIEW_CONVERSION_SOURCES ${CMAKE_CURRENT_LIST_DIR}/private_dir_windows.cpp)
else()
  list(APPEND VANTREL_PREVIEW_CONVERSION_SOURCES ${CMAKE_CURRENT_LIST_DIR}/private_dir_posix.cpp)
endif()
# The conversion and the preview display, which shows its result in the main window.
set(VANTREL_PREVIEW_SOURCES
  ${VANTREL_PREVIEW_CONVERSION_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/preview_display.cpp)
