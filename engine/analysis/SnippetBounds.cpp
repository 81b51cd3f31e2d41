#include "analysis/SnippetBounds.h"

#include <QHash>
#include <QVariantList>

namespace {

// How far back from the focus the window opens: a third of its width, so the
// text after the name, which says more about it, gets the larger share.
constexpr int kLeadWidth = kSnippetLineWidth / 3;
// Records nest a few levels (symbols, members, relations); deeper ones are
// left as they are rather than followed without end.
constexpr int kMaxRecordDepth = 32;

const QString& snippetKey()
{
    static const QString key = QStringLiteral("snippet");
    return key;
}

// The window of one line [begin, end) of `text`; `focusAt` is the place of the
// focus inside it or -1.
void appendLineWindow(QString& out, const QString& text, int begin, int end, int focusAt)
{
    const int width = end - begin;
    if (width <= kSnippetLineWidth) {
        out.append(text.midRef(begin, width));
        return;
    }
    int from = begin;
    if (focusAt >= 0)
        from = qMax(begin, qMin(focusAt - kLeadWidth, end - kSnippetLineWidth));
    int to = from + kSnippetLineWidth;
    // Never split a surrogate pair at either side.
    if (from > begin && text.at(from).isLowSurrogate())
        ++from;
    if (to < end && text.at(to).isLowSurrogate())
        --to;
    if (from > begin)
        out.append(QLatin1String("... "));
    out.append(text.midRef(from, to - from).trimmed());
    if (to < end)
        out.append(QLatin1String(" ..."));
}

// The first place of `focus` that begins in [from, from + kSearchSpan), or -1.
int indexInSpan(const QString& text, const QString& focus, int from)
{
    constexpr int kSearchSpan = 8192;
    const int length = qMin(text.size() - from, kSearchSpan + focus.size() - 1);
    if (length < focus.size())
        return -1;
    const int at = text.midRef(from, length).indexOf(focus);
    return at < 0 ? -1 : from + at;
}

struct Walk {
    // Per shared snippet text: where the last name was found, so that the
    // names of one long export or declaration list are each found at once.
    QHash<const QChar*, int> hints;

    void boundMap(QVariantMap& map, int depth);
    void boundList(QVariantList& list, int depth);
};

QString focusOf(const QVariantMap& map)
{
    for (const char* key : {"name", "target", "path", "url"}) {
        const auto found = map.constFind(QLatin1String(key));
        if (found != map.constEnd() && found->userType() == QMetaType::QString) {
            const QString text = found->toString();
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}

void Walk::boundMap(QVariantMap& map, int depth)
{
    if (depth > kMaxRecordDepth)
        return;
    // Only records that hold something to cut are written, so an answer
    // without long lines is not copied.
    const auto snippet = map.constFind(snippetKey());
    if (snippet != map.constEnd() && snippet->userType() == QMetaType::QString) {
        const QString* text = static_cast<const QString*>(snippet->constData());
        if (text->size() > kSnippetLineWidth) {
            const QString shared = *text;
            int& hint = hints[shared.constData()];
            const QString bounded = boundedSnippet(shared, focusOf(map), &hint);
            if (bounded.size() != shared.size())
                map.insert(snippetKey(), bounded);
        }
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        const int type = it->userType();
        if (type == QMetaType::QVariantList) {
            QVariantList list = it->toList();
            if (list.isEmpty())
                continue;
            *it = QVariant(); // the list is now held once, so it is edited in place
            boundList(list, depth + 1);
            *it = list;
        } else if (type == QMetaType::QVariantMap) {
            QVariantMap inner = it->toMap();
            if (inner.isEmpty())
                continue;
            *it = QVariant();
            boundMap(inner, depth + 1);
            *it = inner;
        }
    }
}

void Walk::boundList(QVariantList& list, int depth)
{
    if (depth > kMaxRecordDepth)
        return;
    for (QVariant& entry : list) {
        const int type = entry.userType();
        if (type == QMetaType::QVariantMap) {
            QVariantMap map = entry.toMap();
            entry = QVariant();
            boundMap(map, depth + 1);
            entry = map;
        } else if (type == QMetaType::QVariantList) {
            QVariantList inner = entry.toList();
            entry = QVariant();
            boundList(inner, depth + 1);
            entry = inner;
        }
    }
}

} // namespace

QString boundedSnippet(const QString& snippet, const QString& focus, int* hint)
{
    if (snippet.size() <= kSnippetLineWidth)
        return snippet;
    // The focus is looked for in two spans of bounded length, after the hint
    // and from the start, so that a record whose focus is not on its line
    // costs the same as one whose focus is.
    int focusAt = -1;
    if (!focus.isEmpty()) {
        const int start = hint ? qBound(0, *hint, snippet.size()) : 0;
        focusAt = indexInSpan(snippet, focus, start);
        if (focusAt < 0 && start > 0)
            focusAt = indexInSpan(snippet, focus, 0);
        if (hint && focusAt >= 0)
            *hint = focusAt + focus.size();
    }
    QString out;
    out.reserve(qMin(snippet.size(), 4 * kSnippetLineWidth));
    int begin = 0;
    bool cut = false;
    while (begin <= snippet.size()) {
        int end = snippet.indexOf(QLatin1Char('\n'), begin);
        if (end < 0)
            end = snippet.size();
        if (end - begin > kSnippetLineWidth)
            cut = true;
        const bool focusHere = focusAt >= begin && focusAt < end;
        appendLineWindow(out, snippet, begin, end, focusHere ? focusAt : -1);
        if (end == snippet.size())
            break;
        out.append(QLatin1Char('\n'));
        begin = end + 1;
    }
    return cut ? out : snippet;
}

void boundAnalysisSnippets(QVariantMap& analysis)
{
    Walk walk;
    walk.boundMap(analysis, 0);
}
