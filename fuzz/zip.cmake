twn_add_fuzz(zip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip.cpp ${CMAKE_SOURCE_DIR}/twn/scan/zip_reader.cpp LIBS platform)
