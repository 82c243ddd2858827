# Every library the project links, found once here.
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
find_package(GTest REQUIRED)
if(TESSARY_WITH_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(TESSARY_WITH_SHELL)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
endif()

# Warnings for the project's own code only.
add_library(tessary_warnings INTERFACE)
target_compile_options(tessary_warnings INTERFACE -Wall -Wextra)

# Asio and Beast are compiled once, in tessary_asio, instead of in every file that uses them.
add_library(tessary_boost INTERFACE)
target_compile_definitions(tessary_boost INTERFACE
  BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION
  BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_DISABLE_BOOST_COROUTINE)
target_link_libraries(tessary_boost INTERFACE Boost::headers Boost::json OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

add_library(tessary_asio STATIC ${PROJECT_SOURCE_DIR}/cmake/asio_compiled.cpp)
target_link_libraries(tessary_asio PUBLIC tessary_boost)
