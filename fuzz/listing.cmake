twn_add_fuzz(listing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/listing.cpp ${CMAKE_SOURCE_DIR}/twn/scan/archive_listing.cpp LIBS platform)
