// A header document rewritten from the recording of its one parse is the
// document a second parse would have given.

#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyWriter.h>
#include <QxConf/PolicyXmlHandler.h>

#include <QxConf/PolicyXmlRecording.h>

#include "PolicyXmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace PolicyXmlTest;

// Checks that one parse is enough to read a header and later rewrite its document. The text goes
// through a PolicyXmlRecording that wraps the reading handler, so the header is built while the
// events are recorded. PolicyWriter::Render then replays the recording with the changed header,
// and the result must equal RewriteText, which parses the same text again.
struct RecordingCase {
    const char* what;
    std::string text;
};

TEST(PolicyXmlRecording, ReadsDuringTheParseAndRewritesAsASecondParseWould) {
    DocParts attributed;
    attributed.extraInPolicy = "<notes lang=\"en\" kind='x &amp; y'>text &lt;kept&gt;<![CDATA[ raw <b> ]]></notes>";
    DocParts spaced;
    spaced.extraInHeader = "\n  <!-- a comment -->\n  <extra a=\"1\"><inner/>tail</extra>\n";
    spaced.description = "<description>line one\n line two &#x263A;</description>";
    DocParts prefixed;
    prefixed.extraInHeader = "<o:other xmlns:o=\"urn:other\" o:a=\"v\">x</o:other>";
    const std::vector<RecordingCase> cases = {
        {"plain", DocParts().Text()},
        {"attributes, entities and CDATA", attributed.Text()},
        {"comments, blanks and mixed content", spaced.Text()},
        {"another namespace", prefixed.Text()},
    };
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.what);
        QxConf::PolicyXmlHandler reader;
        // The wrapped handler needs its mode before the parse, as it does without a recording.
        reader.InitRead();
        QxConf::PolicyXmlRecording recording(reader);
        QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(c.text)};
        QxConf::PolicyXmlParser::Parse(in, recording);
        const auto header = reader.GetPolicyHeader();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->GetContainerId(), ReadText(c.text)->GetContainerId());

        // Changed after the parse, so the new owner can reach the output only from the header
        // passed to Render and not from the recorded text.
        header->SetOwner("changed");
        const std::string replayed = QxConf::PolicyWriter::Render(recording, *header).ToStdString();
        EXPECT_EQ(replayed, RewriteText(c.text, *header));
        EXPECT_NE(replayed.find("<owner>changed</owner>"), std::string::npos);
    }
}

}  // namespace
