#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// String constants that Java annotation values are built from:
// `@GetMapping(Paths.USERS + "/{id}")` with `String USERS = "/users";` in
// this file, in a type it imports, or in a file of the same folder.
class JavaStringConstants {
public:
    // `path` is the analysed file, `text` its text.
    JavaStringConstants(const QString& path, const QString& text);

    // The value of a constant expression of string literals and constant
    // names joined by "+"; nothing when a part is not a string literal of the
    // project, so that no part is ever dropped.
    std::optional<QString> evaluate(const QString& expression);

private:
    struct FileTable {
        QHash<QString, QString> expressions; // constant name -> its initialiser
        QStringList types;                   // types the file declares
        QString path;
    };
    static FileTable tableFromText(const QString& path, const QString& text,
                                   const QString& blanked);
    // Tables stay where they are while others are added: evaluation holds
    // references to them across reads of further files.
    const FileTable& tableOf(const QString& path);
    std::optional<QString> evaluateIn(const QString& expression, const FileTable& table, int depth);
    std::optional<QString> resolveName(const QString& name, const FileTable& table, int depth);
    QString fileOfType(const QString& type, const FileTable& from);

    QString m_path;
    QString m_package;
    // "path\nname" -> the constant's value, or nothing when it has none.
    QHash<QString, std::optional<QString>> m_values;
    std::map<QString, FileTable> m_tables;
    QHash<QString, QString> m_importedTypes; // simple name -> imported dotted name
    QHash<QString, QString> m_staticImports; // constant name -> type's dotted name
    QStringList m_staticWildcards;           // dotted names of `import static X.*`
};
