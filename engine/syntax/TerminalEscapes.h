#pragma once

#include <QByteArray>

// `bytes` with every terminal escape sequence (the colour and cursor codes
// of captured terminal output, as ECMA-48 writes them) overwritten with
// spaces: a control sequence (ESC "[" parameters, intermediates, a final
// byte), a control string (ESC "]", "P", "X", "^" or "_" up to BEL or ESC
// "\" on the same row) or a short escape (ESC, intermediates, a final
// byte). No grammar reads them as code: a parse reads each as damage, and
// error recovery over a file written full of them costs many times its
// clean parse. An ESC that starts none of these, or whose sequence the row
// does not end, stays. The length and the line feeds are kept; the input
// itself comes back, with no copy, when it holds no ESC byte.
QByteArray blankTerminalEscapes(const QByteArray& bytes);
