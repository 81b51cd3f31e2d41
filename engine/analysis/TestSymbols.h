#pragma once

#include <QString>
#include <QVariantMap>

// Tests among a file's symbols. No call reaches a test, in its own file or
// from another one.

// Whether a symbol is a test: a test block, a callable its parser marked as
// a test (markAsTest), or a callable marked as a test by an attribute or
// annotation on the lines its snippet shows above its header (#[test],
// @Test, [Fact], [Test], [TestMethod] and their kin).
bool isTestSymbol(const QVariantMap& symbol);

// Marks a symbol as a test, for tests whose snippets do not show what makes
// them one (a Rust attribute stands before the item the snippet starts at).
void markAsTest(QVariantMap& symbol);

// Whether a Rust attribute's text marks a test (#[test], #[tokio::test],
// #[rstest], #[test_case(...)]).
bool isRustTestAttribute(const QString& attributeText);
