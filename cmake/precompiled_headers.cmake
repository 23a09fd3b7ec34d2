# The headers almost every window and test file includes, compiled once per build instead of
# once per file: most of a window file's compile time is Qt's headers, a test file's GoogleTest's.
# The targets that reuse a header set must be built with the same flags as its owner (a header
# built otherwise is an error under -Winvalid-pch, never silently left out).
option(QUINTAVEL_PCH "Precompile the common Qt and GoogleTest headers" ON)

set(QUINTAVEL_STD_HEADERS <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map>
    <memory> <mutex> <string> <thread> <vector>)
set(QUINTAVEL_QT_HEADERS <QAction> <QApplication> <QComboBox> <QLabel> <QPlainTextEdit> <QProgressBar>
    <QSlider> <QSpinBox> <QTimer> <QToolButton> <QWidget>)

# quintavel_precompile(target std|qt|gtest): `target` compiles the set for itself.
function(quintavel_precompile target set)
  if(NOT QUINTAVEL_PCH)
    return()
  endif()
  if(set STREQUAL "qt")
    target_precompile_headers(${target} PRIVATE ${QUINTAVEL_QT_HEADERS} ${QUINTAVEL_STD_HEADERS})
  elseif(set STREQUAL "gtest")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${QUINTAVEL_STD_HEADERS})
  else()
    message(FATAL_ERROR "quintavel_precompile: unknown header set ${set}")
  endif()
endfunction()

# quintavel_reuse_precompiled(target owner): `target` takes `owner`'s compiled header set.
function(quintavel_reuse_precompiled target owner)
  if(QUINTAVEL_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
