# 32-bit Windows with Debian's MinGW-w64 (posix threads, so std::thread and
# std::mutex work as on the host's own kits). Qt is given by Qt5_DIR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TARN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TARN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARN_MINGW_TRIPLET})
# Programs (moc, objdump, wine) run here; libraries and headers are Windows'.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
