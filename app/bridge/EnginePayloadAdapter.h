#pragma once

#include "model/FileAnalysis.h"

namespace corvalt::app::EnginePayloadAdapter {

// Completes the engine's answer for one file (defaults, stable ids, the confidence
// number, a signature per symbol) and decodes it; keeps the bytes as received.
// Throws the parser's or decoder's AppError, or invalidResponse when the root is
// not an object with a string "path" and a list "symbols".
FileAnalysis decode(const QByteArray& bytes);

// The stable id of a descriptor: the first 16 bytes of its SHA-256 as a UUID text.
QString identity(const QString& descriptor);

} // namespace corvalt::app::EnginePayloadAdapter
