# The kanji conversion of Q9TVSMDA: one object library, so that the tests
# can reach the character-level routines that the library does not export.
set(formdef_kanji_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(formdef_kanji OBJECT
  ${formdef_kanji_dir}/code_tables.cpp
  ${formdef_kanji_dir}/session.cpp
  ${formdef_kanji_dir}/text_convert.cpp)
set_target_properties(formdef_kanji PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# joq.h: the front end's extension block, which the session fills.
target_include_directories(formdef_kanji PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../../include
  ${CMAKE_CURRENT_LIST_DIR}/.. PRIVATE ${CMAKE_SOURCE_DIR}/convert/iconv/include)
target_link_libraries(formdef_kanji PUBLIC w32base)
if(ZUN_ONLY_THREAD_TESTS)
  set_target_properties(formdef_kanji PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
set(FORMDEF_KANJI_SOURCES $<TARGET_OBJECTS:formdef_kanji>)
