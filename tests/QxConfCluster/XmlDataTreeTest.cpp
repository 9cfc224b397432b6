// The element tree of the cluster component's XML files.

#include "ClusterTestSupport.h"

#include <QxConfCluster/ClusterXmlDataTree.h>

#include "../../src/QxConfCluster/ClusterXmlHandler.h"

#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalStateError_t.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using QxConfCluster::XmlDataNode;
using QxConfCluster::XmlDataTree;

class XmlDataTreeTest : public ::testing::Test {
protected:
    QxMubIo::File_t Write(const std::string& name, const std::string& text) {
        const auto path = m_dir / name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the file is handed to a parser.
        std::ofstream(path) << text;
        return QxMubIo::File_t(String_t(path.string()));
    }

    // Each call overwrites the same doc.xml, and the tree is returned after it has been read
    // completely.
    XmlDataTree Loaded(const std::string& text) {
        XmlDataTree tree;
        tree.Load(Write("doc.xml", text));
        return tree;
    }

    std::vector<std::string> Attributes(const XmlDataNode& node) {
        std::vector<std::string> out;
        // The attributes are one flat array of name and value in turn, while the count is in
        // pairs: x='1' y='2' has count 2 and four strings. With count 0 the array, which is then
        // null, is not touched.
        for (int i = 0; i < 2 * node.GetNumAttributes(); ++i) out.push_back(node.GetAttributes()[i].Str());
        return out;
    }

    QxTest::TempDir m_dir{"qxxmltree"};
};

TEST_F(XmlDataTreeTest, ElementTextIsTrimmedAndJoinedAroundChildren) {
    // Text of a child stays with the child. Joining " p " and " q " and trimming once would leave
    // two blanks between the letters; the expected "p q" has one.
    const struct {
        const char* xml;
        const char* value;
    } cases[] = {
        {"<a>  text \n</a>", "text"},
        {"<a></a>", ""},
        {"<a/>", ""},
        {"<a>p<b/>q</a>", "pq"},
        {"<a> p <b>inner</b> q </a>", "p q"},
        {"<a>x &amp; y</a>", "x & y"},
        {"<a><![CDATA[ <raw> ]]></a>", "<raw>"},
        {"<a>\n  <b/>\n</a>", ""},
    };
    for (const auto& c : cases) {
        XmlDataTree tree = Loaded(c.xml);
        // Stops the test before tree[0], which throws when there is no child.
        ASSERT_EQ(tree.ChildrenCount(), 1) << c.xml;
        const String_t value = tree[0].GetValue();
        EXPECT_EQ(value.Str(), c.value) << c.xml;
        // An element without text has an empty value, not a null one, so callers need no null
        // check for it.
        EXPECT_FALSE(value.IsNull()) << c.xml;
    }
    XmlDataTree tree = Loaded("<a> p <b>inner</b> q </a>");
    EXPECT_EQ(tree[0][0].GetValue(), String_t("inner"));
    EXPECT_EQ(tree.GetName(), String_t("")) << "the tree is the document node";
}

TEST_F(XmlDataTreeTest, AttributesInOrderAndNoneForAPlainElement) {
    XmlDataTree tree = Loaded("<root x='1' y=\"2\"><plain/></root>");
    EXPECT_EQ(tree[0].GetNumAttributes(), 2);
    EXPECT_EQ(Attributes(tree[0]), (std::vector<std::string>{"x", "1", "y", "2"}));
    EXPECT_EQ(tree[0][0].GetNumAttributes(), 0);
    // A plain element has no array at all, so the count has to be looked at before the pointer is
    // used.
    EXPECT_EQ(tree[0][0].GetAttributes(), nullptr);
}

TEST_F(XmlDataTreeTest, NamesAreLocalNamesWithoutNamespaces) {
    XmlDataTree tree = Loaded("<p:root xmlns:p='urn:x' xmlns='urn:d'><p:child p:attr='v'/><plain/></p:root>");
    EXPECT_EQ(tree[0].GetName(), String_t("root"));
    // The root carries two xmlns declarations and nothing else, hence 0. A real attribute such as
    // p:attr is kept, without its prefix.
    EXPECT_EQ(tree[0].GetNumAttributes(), 0) << "namespace declarations are no attributes";
    EXPECT_EQ(tree[0][0].GetName(), String_t("child"));
    EXPECT_EQ(Attributes(tree[0][0]), (std::vector<std::string>{"attr", "v"}));
    EXPECT_EQ(tree[0][1].GetName(), String_t("plain"));
}

TEST_F(XmlDataTreeTest, LookupByIndexAndByNameInAnyCase) {
    XmlDataTree tree = Loaded("<Config><App>first</App><Other/><APP>second</APP></Config>");
    EXPECT_EQ(tree[String_t("config")].GetName(), String_t("Config"));
    // App and APP both match "app"; the second one can be reached by its index, 2.
    EXPECT_EQ(tree[String_t("CONFIG")][String_t("app")].GetValue(), String_t("first")) << "the first of that name";
    EXPECT_EQ(tree[0].ChildrenCount(), 3);
    try {
        (void)tree[1];
        ADD_FAILURE();
    } catch (const QxConf::ClusterNoNodeException& e) {
        EXPECT_EQ(FirstText(e), "><Index is out of range.");
    }
    // A negative index is refused like one past the end.
    EXPECT_THROW((void)tree[-1], QxConf::ClusterNoNodeException);
    try {
        (void)tree[0][String_t("Missing")];
        ADD_FAILURE();
    } catch (const QxConf::ClusterXmlDataTreeException& e) {
        EXPECT_EQ(FirstText(e), "><No such element [Missing] in the collection.");
    }
}

TEST_F(XmlDataTreeTest, LoadFailures) {
    XmlDataTree tree;
    const QxMubIo::File_t missing(String_t((m_dir / "missing.xml").string()));
    try {
        tree.Load(missing);
        ADD_FAILURE();
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        // A missing file has its own exception type and number, with severity Info, so a caller
        // can tell it from a file that cannot be parsed, which is 352.
        EXPECT_EQ(FirstNumber(e), 671u);
        EXPECT_EQ(e.GetMessageList()[0].GetSeverity(), QxMubMsg::Severity_e::Info);
        EXPECT_EQ(FirstText(e), "Cannot parse xml file '" + missing.GetAbsolutePath().Str() + "'. File could not be found.");
    }

    // These 300 nested elements are well-formed, so it is the depth alone that gets them refused.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<d>";
    for (int i = 0; i < 300; ++i) deep += "</d>";
    const struct {
        const char* name;
        std::string xml;
        const char* line;  // nullptr: not checked
    } bad[] = {
        {"mismatched tags", "<a>\n  <b>\n</a>", "3"},
        {"not xml at all", "hello", nullptr},
        {"empty file", "", nullptr},
        {"two roots", "<a/><b/>", nullptr},
        {"document type", "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>", nullptr},
        {"nested too deep", deep, nullptr},
    };
    for (const auto& c : bad) {
        // Load adds to what a tree already holds, so each case gets a new one.
        XmlDataTree fresh;
        const QxMubIo::File_t file = Write("bad.xml", c.xml);
        try {
            fresh.Load(file);
            ADD_FAILURE() << c.name;
        } catch (const QxConf::ClusterXmlDataTreeException& e) {
            EXPECT_EQ(FirstNumber(e), 352u) << c.name;
            const auto& args = e.GetMessageList()[0].GetArgs();
            // Guards the reads of args[0] and args[1] below, the path and the line. In the first
            // case the line is 3, where </a> meets the still open <b>.
            ASSERT_EQ(args.size(), 5u) << c.name;
            EXPECT_EQ(args[0], file.GetAbsolutePath());
            if (c.line) {
                EXPECT_EQ(args[1].Str(), c.line) << c.name;
            }
            EXPECT_TRUE(e.GetMessageList()[0].HasDetails()) << "the parser's own message";
        }
    }
}

TEST_F(XmlDataTreeTest, ASecondLoadAppendsASecondDocumentElement) {
    XmlDataTree tree;
    // One file has a single document element, so a count of 2 shows that Load does not empty the
    // tree first.
    tree.Load(Write("one.xml", "<one/>"));
    tree.Load(Write("two.xml", "<two/>"));
    ASSERT_EQ(tree.ChildrenCount(), 2);
    EXPECT_EQ(tree[1].GetName(), String_t("two"));
}

TEST_F(XmlDataTreeTest, CopiesShareChildrenAndOwnTheirAttributes) {
    XmlDataTree tree = Loaded("<root k='v'><child/></root>");
    XmlDataNode copy = tree[0];
    // The copy and the tree's node refer to the same list of children, so from here on the root
    // has two, child and the new nameless node.
    copy.AddChildNode(XmlDataNode());
    EXPECT_EQ(tree[0].ChildrenCount(), 2) << "a child added through a copy is the tree's too";

    // Clears the attributes of the copy alone; the tree's node must still have its own array.
    copy.SetAttributes(nullptr, 0);
    EXPECT_EQ(Attributes(tree[0]), (std::vector<std::string>{"k", "v"})) << "attributes are the node's own";

    XmlDataNode assigned;
    assigned = tree[0];
    EXPECT_EQ(assigned.GetName(), String_t("root"));
    EXPECT_EQ(Attributes(assigned), (std::vector<std::string>{"k", "v"}));
    // Equal contents at different addresses: assignment has to copy the array, or two nodes would
    // own the same one.
    EXPECT_NE(assigned.GetAttributes(), tree[0].GetAttributes());

    const XmlDataNode& alias = assigned;
    // This is self-assignment by way of a reference. An assignment that drops its old attributes
    // before copying would lose them here.
    assigned = alias;
    EXPECT_EQ(assigned.GetName(), String_t("root"));
    EXPECT_EQ(Attributes(assigned), (std::vector<std::string>{"k", "v"}));
    EXPECT_EQ(assigned.ChildrenCount(), 2);

    XmlDataNode kept;
    {
        XmlDataTree gone = Loaded("<r><c>text</c></r>");
        // The tree is destroyed at the closing brace. The node can still reach its child because
        // it shares the children and does not merely point into the tree.
        kept = gone[0];
    }
    EXPECT_EQ(kept[0].GetValue(), String_t("text")) << "a node taken out outlives its tree";
}

TEST(XmlHandler, ADocumentWithoutATreeIsRefused) {
    // The handler is given no tree, so it has nowhere to put elements and refuses at the first
    // event with 355, before any element arrives.
    QxConfCluster::XmlHandler handler;
    try {
        handler.StartDocument();
        ADD_FAILURE();
    } catch (const QxMubMsg::IllegalStateError_t& e) {
        EXPECT_EQ(FirstNumber(e), 355u);
    }
}

}  // namespace
}  // namespace QxClusterTest
