/*
 * Recognises a method head by running forward to the first "(" and then walking back over the name
 * and the type word before it. matchAt judges those words first and hands the "(" to the parameter
 * matcher only when they hold. The run and word helpers are members, so calls for different line
 * starts share them. The text is held by reference and must outlive the object.
 */
#include "parsers/MethodHeads.h"

#include "links/TextScan.h"

namespace {

bool isTypeChar(QChar c)
{
    return isWordChar(c) || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('[')
           || c == QLatin1Char(']') || c == QLatin1Char(',') || c == QLatin1Char('.')
           || c == QLatin1Char('?');
}

} // namespace

MethodHeads::MethodHeads(const QString& text, const QStringList& modifiers,
                         std::function<int(int)> suffixEnd)
    : m_text(text), m_modifiers(modifiers),
      m_headRun(text, [](QChar c) { return isTypeChar(c) || isPatternSpace(c); }),
      m_modifierWords(text,
                      [this](const QStringRef& word) {
                          return wordsPrefixLength(word, m_modifiers) == word.size();
                      }),
      m_parameters(text, std::move(suffixEnd))
{}

int MethodHeads::matchAt(const LineStart& at, QString& name)
{
    const int n = m_text.size();
    const int start = at.start;
    // Everything up to the list's "(" is modifiers, the type, the name and white space.
    const int paren = m_headRun.endFrom(start);
    if (paren >= n || m_text.at(paren) != QLatin1Char('('))
        return -1;
    // In `public int foo (int a)` read from offset 0 the "(" is at 15, so nameEnd becomes 14,
    // nameStart 11, typeEnd 10 and typeStart 7.
    int nameEnd = paren;
    while (nameEnd > start && isPatternSpace(m_text.at(nameEnd - 1)))
        --nameEnd;
    int nameStart = nameEnd;
    while (nameStart > start && !isPatternSpace(m_text.at(nameStart - 1)))
        --nameStart;
    // A name right at the start has no type before it, and a word such as `foo<T>` is not a plain
    // identifier up to its end.
    if (nameStart == start || nameStart == nameEnd || identifierEnd(m_text, nameStart) != nameEnd)
        return -1;
    int typeEnd = nameStart;
    while (typeEnd > start && isPatternSpace(m_text.at(typeEnd - 1)))
        --typeEnd;
    int typeStart = typeEnd;
    while (typeStart > start && !isPatternSpace(m_text.at(typeStart - 1)))
        --typeStart;
    // Only modifiers may stand before the type's word; the type may begin with
    // some of them too.
    if (typeStart > start && m_modifierWords.runEnd(start) < typeStart)
        return -1;
    if (typeStart == start && !at.spaceBefore) {
        // The head needs one modifier or white space before the type.
        int used = 0;
        const QStringRef typeWord = m_text.midRef(typeStart, typeEnd - typeStart);
        const int prefix = wordsPrefixLength(typeWord, m_modifiers, &used);
        // In `public foo(`, with `public` a listed modifier, one modifier uses up the whole word
        // and leaves nothing for the type, so the head is refused.
        if (used == 0 || (prefix == typeWord.size() && used < 2))
            return -1;
    }
    const int end = m_parameters.matchEnd(paren);
    if (end >= 0)
        name = m_text.mid(nameStart, nameEnd - nameStart);
    return end;
}

bool isControlStatementName(const QString& name)
{
    return name == QLatin1String("if") || name == QLatin1String("while")
           || name == QLatin1String("switch") || name == QLatin1String("for")
           || name == QLatin1String("catch");
}
