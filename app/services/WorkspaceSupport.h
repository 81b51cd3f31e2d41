#pragma once

#include "model/WorkspaceRecords.h"

#include <optional>

namespace corvalt::app::WorkspaceSupport {

// An absolute, normalised path with symbolic links resolved; a relative path is
// taken against relativeTo.
QString resolvePath(const QString& path, const QString& relativeTo);
// The path relative to the root, the empty string for the root itself, or, for a
// path outside the root, the resolved absolute path.
QString relativePath(const QString& path, const QString& root);

SnippetPayload snippetPayload(const QString& kind, const QString& name, const QString& path,
                              const QString& language, qint64 line, const QString& snippet,
                              const QString& detail, const QString& snippetKind,
                              const QString& diagnosticsMode);
SnippetPayload snippetPayload(const SymbolItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage);
SnippetPayload snippetPayload(const SymbolRelationItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage);
SnippetPayload snippetPayload(const DependencyItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage);
SnippetPayload snippetPayload(const RouteItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage);
SnippetPayload snippetPayload(const QuickLinkItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage);
// The start of the file itself, else the analysis's summary, else the empty payload.
SnippetPayload snippetPayload(const FileAnalysis& analysis);

// The first lines of a regular file (at most 16,384 bytes), or nothing.
std::optional<SnippetPayload> filePreviewPayload(const QString& path, const QString& name,
                                                 const QString& language, int maxLines = 28);

// The lines of a file around one line, with that line's place in the excerpt.
struct FileExcerpt {
    SnippetPayload payload;
    qint64 focusLine = 0; // 1 = the excerpt's first line
};
std::optional<FileExcerpt> fileExcerptAt(const QString& path, const QString& name,
                                         const QString& language, qint64 line);

// What a preview shows instead of the bytes of a file that is not text.
QString binaryFileNotice(const QString& name);

QString languageForPath(const QString& path);
// The text after the last dot of the last component; none for ".name" or "name".
QString pathExtension(const QString& path);

// Up to maxBytes of a regular file (links followed), or nothing. Never blocks on a
// FIFO or device that carries a source file's name.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

} // namespace corvalt::app::WorkspaceSupport
