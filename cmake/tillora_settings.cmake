# One place for the compiler settings every target of ours shares.
add_library(tillora_settings INTERFACE)
target_compile_options(tillora_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wnon-virtual-dtor)
# GCC 12 reports std::optional<QString> copies as "maybe uninitialized" at -O2;
# the warning is a known false positive there and would fail every -Werror build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tillora_settings INTERFACE -Wno-maybe-uninitialized)
endif()
target_compile_definitions(tillora_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH)
if(TILLORA_WERROR)
  target_compile_options(tillora_settings INTERFACE -Werror)
endif()
if(TILLORA_SANITIZE)
  target_compile_options(tillora_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tillora_settings INTERFACE -fsanitize=address,undefined)
endif()
