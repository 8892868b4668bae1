# The reader and writer's sources (gathered by ../../CMakeLists.txt).
set(FORMDEF_READER_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FORMDEF_READER_SOURCES
  ${FORMDEF_READER_DIR}/file_layer.cpp
  ${FORMDEF_READER_DIR}/paths_memory.cpp
  ${FORMDEF_READER_DIR}/layout_data.cpp
  ${FORMDEF_READER_DIR}/tables.cpp
  ${FORMDEF_READER_DIR}/fields.cpp
  ${FORMDEF_READER_DIR}/text_route.cpp
  ${FORMDEF_READER_DIR}/slots.cpp
  ${FORMDEF_READER_DIR}/driver.cpp
  ${FORMDEF_READER_DIR}/read.cpp
  ${FORMDEF_READER_DIR}/write.cpp
  ${FORMDEF_READER_DIR}/pools.cpp
  ${FORMDEF_READER_DIR}/pool_texts.cpp
  ${FORMDEF_READER_DIR}/strings.cpp
  ${FORMDEF_READER_DIR}/queries.cpp)
set(FORMDEF_READER_LINKS q9tvura0)
