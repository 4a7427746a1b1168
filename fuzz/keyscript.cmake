twn_add_fuzz(keyscript SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keyscript.cpp LIBS platform)
