twn_add_fuzz(keys SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keys.cpp LIBS platform)
