// Tree rebuilds hand back what they did not change still shared with their
// input: they must still give every symbol its `members`, show each change,
// and never change the input.

#include "analysis/SymbolTreeWalk.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Writes the `members` key even when the list is empty, so a tree built from this helper already
// has the shape a rebuild ensures and gives it nothing to add.
QVariantMap symbol(const QString& name, const QVariantList& members = QVariantList())
{
    return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("members"), members}};
}

// Returns the map by value, but Qt containers share their storage until written to, so
// isSharedWith on two results still tells whether both trees hold the same map.
QVariantMap at(const QVariantList& list, int index)
{
    return list.at(index).toMap();
}

// A missing key and an empty list look alike here, since both yield an empty list; a test that
// cares about the key itself has to look at the entry.
QVariantList membersOf(const QVariantMap& entry)
{
    return entry.value(QStringLiteral("members")).toList();
}

// Two classes with two methods each, every level with its members list.
QVariantList sampleTree()
{
    return QVariantList{
        symbol(QStringLiteral("A"), {symbol(QStringLiteral("a1")), symbol(QStringLiteral("a2"))}),
        symbol(QStringLiteral("B"), {symbol(QStringLiteral("b1")), symbol(QStringLiteral("b2"))})};
}

TEST(SymbolTreeWalk, UntouchedTreeComesBackShared)
{
    const QVariantList tree = sampleTree();
    const QVariantList rebuilt = rebuildSymbolTree(tree, [](QVariantMap&, int) {});
    EXPECT_EQ(rebuilt, tree);
    // Equality alone would also hold for a deep copy; this is the check that no new list was
    // built.
    EXPECT_TRUE(rebuilt.isSharedWith(tree));
}

TEST(SymbolTreeWalk, OneChangedMemberReachesTheResultAndLeavesTheInput)
{
    const QVariantList tree = sampleTree();
    // Depth counts from 0 at the classes, so depth 1 means the methods and only b2 gets the new
    // key.
    const QVariantList rebuilt = rebuildSymbolTree(tree, [](QVariantMap& entry, int depth) {
        if (depth == 1 && entry.value(QStringLiteral("name")) == QStringLiteral("b2"))
            entry.insert(QStringLiteral("detail"), QStringLiteral("changed"));
    });
    EXPECT_EQ(at(membersOf(at(rebuilt, 1)), 1).value(QStringLiteral("detail")),
              QStringLiteral("changed"));
    EXPECT_FALSE(at(membersOf(at(tree, 1)), 1).contains(QStringLiteral("detail")));
    // sampleTree() builds a fresh tree on each call, so this comparison would reveal a write that
    // leaked through shared storage into the input.
    EXPECT_EQ(tree, sampleTree());
    // The untouched class and the untouched sibling are the input's own.
    EXPECT_TRUE(at(rebuilt, 0).isSharedWith(at(tree, 0)));
    EXPECT_TRUE(at(membersOf(at(rebuilt, 1)), 0).isSharedWith(at(membersOf(at(tree, 1)), 0)));
}

TEST(SymbolTreeWalk, MissingOrOddMembersBecomeLists)
{
    // No `members` key; `members` holding strings, each of which reads as an
    // empty symbol that then gets a members list of its own.
    const QVariantList tree{QVariantMap{{QStringLiteral("name"), QStringLiteral("bare")}},
                            QVariantMap{{QStringLiteral("name"), QStringLiteral("odd")},
                                        {QStringLiteral("members"), QStringList{"x"}}}};
    // The callback does nothing, so each difference from the input comes from the rebuild itself.
    const QVariantList rebuilt = rebuildSymbolTree(tree, [](QVariantMap&, int) {});
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_EQ(at(rebuilt, 0).value(QStringLiteral("members")).userType(),
              int(QMetaType::QVariantList));
    EXPECT_TRUE(membersOf(at(rebuilt, 0)).isEmpty());
    const QVariantList odd = membersOf(at(rebuilt, 1));
    ASSERT_EQ(odd.size(), 1);
    // The string "x" converts to an empty map, and the added members list is then its sole key.
    EXPECT_EQ(at(odd, 0), QVariantMap({{QStringLiteral("members"), QVariantList()}}));
    EXPECT_FALSE(tree.at(0).toMap().contains(QStringLiteral("members")));
}

TEST(SymbolTreeWalk, SymbolsInPlaceComeInPreOrderAndLeaveOtherHolders)
{
    const QVariantList tree = sampleTree();
    QVariantList working = tree;
    working.append(QStringLiteral("odd"));
    // The pointers lead into `working`, so the list must stay alive and unshared while they are
    // used.
    const std::vector<QVariantMap*> symbols = symbolsInPlace(working);
    QStringList names;
    for (QVariantMap* entry : symbols) {
        names << entry->value(QStringLiteral("name")).toString();
        // A class is written before its methods, so this insert must leave the pointers to its
        // members valid.
        entry->insert(QStringLiteral("seen"), true);
    }
    // The last, empty name is the appended string, read as a symbol without a name.
    EXPECT_EQ(names, (QStringList{"A", "a1", "a2", "B", "b1", "b2", ""}));
    EXPECT_EQ(at(membersOf(at(working, 1)), 1).value(QStringLiteral("seen")), QVariant(true));
    EXPECT_EQ(at(working, 2), QVariantMap({{QStringLiteral("members"), QVariantList()},
                                           {QStringLiteral("seen"), true}}));
    EXPECT_EQ(tree, sampleTree());
}

TEST(SymbolTreeWalk, FilterDropsOnlyWhatItRejects)
{
    const QVariantList tree = sampleTree();
    // Returning true keeps the entry; a1 is refused, so A has to be rebuilt while B can stay
    // shared.
    const QVariantList kept = filterSymbolTree(tree, [](QVariantMap& entry, int) {
        return entry.value(QStringLiteral("name")) != QStringLiteral("a1");
    });
    ASSERT_EQ(kept.size(), 2);
    const QVariantList members = membersOf(at(kept, 0));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(at(members, 0).value(QStringLiteral("name")), QStringLiteral("a2"));
    EXPECT_EQ(membersOf(at(tree, 0)).size(), 2);
    EXPECT_TRUE(at(kept, 1).isSharedWith(at(tree, 1)));
}

} // namespace
