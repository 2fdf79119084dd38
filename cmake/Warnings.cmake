# Warning and sanitizer flags shared by every target of the project.
add_library(zv_options INTERFACE)
target_compile_options(zv_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(ZV_WERROR)
  target_compile_options(zv_options INTERFACE -Werror)
  # GCC 12 reports false overlaps and overflows inside std::basic_string at -O2 (restrict,
  # stringop-overflow, array-bounds); they stay warnings so an optimised build is not refused.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(zv_options INTERFACE -Wno-error=restrict -Wno-error=stringop-overflow
      -Wno-error=array-bounds -Wno-error=stringop-overread)
  endif()
endif()
if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZV_TSAN)
  if(ZV_SANITIZE)
    message(FATAL_ERROR "ZV_TSAN and ZV_SANITIZE cannot be combined (one sanitizer runtime per program)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zv_layer(NAME TYPE [DEPS ...]): a library made of every source file of the current folder
# (subfolders are their own layers); new files are picked up without editing this list.
function(zv_layer name type)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} ${type} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE zv_options)
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# zv_test(NAME [DEPS ...]): one GoogleTest program made of every test file of the current folder.
function(zv_test name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE zv_options GTest::gtest GTest::gtest_main ${ARGN})
  target_compile_definitions(${name} PRIVATE
    ZV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZV_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
    ZV_BIN_DIR="${ZV_BIN_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
