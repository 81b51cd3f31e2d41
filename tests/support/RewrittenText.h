#pragma once

#include <QByteArray>

// `out`, what a pass made of `input`, is `expected`, and it kept the input's
// length and every line feed where it was: rows and offsets read from the
// rewritten bytes are the file's own.
void expectRewriteKeepingRows(const QByteArray& input, const QByteArray& out,
                              const QByteArray& expected);
