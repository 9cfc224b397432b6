// How a server reads requests and turns failures into faults, through the
// handler a messenger would call (no network).
#include "TlkTestSupport.h"

#include <QxTlk/RpcServer.h>
#include <QxTlk/SOAPArgBool.h>
#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgString.h>
#include <QxTlk/SOAPEnvelope.h>
#include <QxTlk/SOAPException.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using QxMubStr::String_t;
using namespace QxTlkSoap;
using namespace QxTlkTest;

namespace {

// Left unclosed on purpose: whoever uses it appends the rest up to the closing Envelope tag. That
// lets a case build an envelope with no Body, two elements in it, or a Header in the wrong place,
// which Request cannot produce.
const std::string kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">";

// Both strings go in unescaped, so a case can pass markup, references or CDATA as they would stand
// on the wire. The method name becomes the one element inside Body, which is what selects the
// registered handler.
std::string Request(const std::string& method, const std::string& arguments) {
    return kEnvelopeOpen + "<SOAP-ENV:Body><" + method + ">" + arguments + "</" + method +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A handler whose Process is a function of the test.
class LambdaHandler : public QxTlkRpc::RpcServerHandler {
public:
    explicit LambdaHandler(std::function<void(QxTlkRpc::RpcServerCall&)> body) : m_body(std::move(body)) {}
    void Process(QxTlkRpc::RpcServerCall& call) override { m_body(call); }
    void BeginCall() override { ++begun; }
    void EndCall() override { ++ended; }
    // Plain counters without a lock: a test reads them once Send has returned or the sending
    // thread is joined.
    int begun = 0;
    int ended = 0;

private:
    std::function<void(QxTlkRpc::RpcServerCall&)> m_body;
};

// Answers with no values, so a method "kinds" yields an empty kindsResponse element. It may run
// once per call; a second run on the same call makes that call fail.
void AnswerNothing(QxTlkRpc::RpcServerCall& call) {
    auto& response = call.CreateResponse();
    response.SendResponse("UTF-8");
}

class RequestReadingTest : public DataRootTest {
protected:
    // The body runs after all members are built, so m_echo exists by the time it is registered.
    RequestReadingTest() {
        m_server.Register("echo", m_echo);
    }

    // Passes the request straight to m_handler and returns what it filled in. Because it goes
    // through the member, a test that assigns another server's handler to m_handler redirects
    // every later Send. Both messages are locals, so two threads may be in here at once.
    QxTlkMsg::OutboundMessage Send(const std::string& body, bool authenticated = false,
                                   const char* originator = "mgmt01") {
        QxTlkMsg::InboundMessage in;
        in.path = "/rpc";
        in.body = body;
        in.originator = originator;
        in.authenticated = authenticated;
        in.targetId = "";
        QxTlkMsg::OutboundMessage out;
        m_handler->Handle(in, out);
        return out;
    }

    QxTlkRpc::RpcServer m_server{TransportConfig(), QxTlkRpc::RpcServer::Options().SetBasePath("/rpc")};
    // Initialised from m_server, so it has to stay declared after it.
    QxTlkMsg::MessageHandler m_handler = m_server.GetMessageHandler();
    EchoHandler m_echo;
};

}  // namespace

TEST_F(RequestReadingTest, EveryKindSurvivesTheWire) {
    // All 256 byte values, zero included, so a byte array treated as text anywhere on the way
    // would show up as a difference.
    QxMubArray::CharArray_t binary;
    for (int i = 0; i < 256; ++i) binary.Append(static_cast<std::uint8_t>(i));
    // Holds a line break, the characters XML must escape, and a three-byte UTF-8 character.
    const String_t text("line1\nline2 <&> \"quoted\" \xe2\x82\xac");

    SOAPArgInt intOut("I", -123456);
    SOAPArgBool boolOut("B", true);
    SOAPArgString bytesText("S", QxMubArray::CharArray_t("byte text"));
    SOAPArgUnicodeString textOut("U", text);
    SOAPArgByteArray binaryOut("Y", binary);
    SOAPArgByteArray emptyOut("E", QxMubArray::CharArray_t());
    SOAPElement* sent[] = {&intOut, &boolOut, &bytesText, &textOut, &binaryOut, &emptyOut};
    SOAPEnvelope envelope;
    envelope.SetArgs(6, sent);

    std::int32_t i = 0;
    bool b = false;
    QxMubArray::CharArray_t s;
    String_t u;
    QxMubArray::CharArray_t y;
    // Starts non-empty so that the IsEmpty check at the end proves the empty element was read and
    // stored, not merely passed over.
    QxMubArray::CharArray_t e("not yet");
    LambdaHandler handler([&](QxTlkRpc::RpcServerCall& call) {
        // Receivers in another order than the elements: names decide.
        SOAPArgByteArray yIn("Y", &y);
        SOAPArgByteArray eIn("E", &e);
        SOAPArgUnicodeString uIn("U", &u);
        SOAPArgString sIn("S", &s);
        SOAPArgBool bIn("B", &b);
        SOAPArgInt iIn("I", &i);
        SOAPElement* args[] = {&yIn, &eIn, &uIn, &sIn, &bIn, &iIn};
        call.ReadRequest(6, args);
        AnswerNothing(call);
    });
    m_server.Register("kinds", handler);
    // The name given to Serialize becomes the body element, so it must match the name the handler
    // was registered under.
    const auto out = Send(envelope.Serialize("kinds", "UTF-8"));
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(i, -123456);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, QxMubArray::CharArray_t("byte text"));
    EXPECT_EQ(u, text);
    EXPECT_EQ(y, binary);
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_TRUE(Contains(out.body, "<kindsResponse/>")) << out.body;
}

TEST_F(RequestReadingTest, ElementsNoArgumentTakesAreSkipped) {
    // The Text inside Unknown must not fill the Text argument: a skipped element is skipped with
    // its whole subtree. Within the real Text, the pieces around the skipped b are joined, "hello"
    // and " world" giving "hello world". Number 21 comes back doubled as 42.
    const auto out = Send(Request("echo",
                                  "<Unknown>x<Text>not this</Text></Unknown>"
                                  "<Number>21</Number>"
                                  "<Text>hello<b>ignored</b> world</Text>"));
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_TRUE(Contains(out.body, "<Echo xsi:type=\"xsd:string\">hello world</Echo>")) << out.body;
    EXPECT_TRUE(Contains(out.body, "<Twice xsi:type=\"xsd:int\">42</Twice>")) << out.body;
    EXPECT_EQ(m_echo.originator, String_t("mgmt01"));
    EXPECT_FALSE(m_echo.authenticated);
}

TEST_F(RequestReadingTest, ArgumentsOfOneNameFillInOrder) {
    // The three strings start out null, which is what the check on the last one relies on.
    std::vector<String_t> seen(3);
    LambdaHandler handler([&](QxTlkRpc::RpcServerCall& call) {
        SOAPArgUnicodeString first("P", &seen[0]);
        SOAPArgUnicodeString second("P", &seen[1]);
        SOAPArgUnicodeString absent("Q", &seen[2]);
        SOAPElement* args[] = {&first, &second, &absent};
        call.ReadRequest(3, args);
        AnswerNothing(call);
    });
    m_server.Register("pair", handler);
    ASSERT_EQ(Send(Request("pair", "<P>one</P><P>two</P>")).status, 200);
    EXPECT_EQ(seen[0], String_t("one"));
    EXPECT_EQ(seen[1], String_t("two"));
    EXPECT_TRUE(seen[2].IsNull());  // a receiver without its element stays as it was
}

// However the byte array's text stands in the request (one line, folded
// lines, references, CDATA, split by an element it skips), the handler
// gets the bytes it stands for, or a client fault naming its start.
TEST_F(RequestReadingTest, ByteArrayTextInEveryShape) {
    struct Case {
        const char* what;
        std::string element;
        std::optional<std::string> bytes;  // none: refused
    };
    // 76 characters are 19 groups of four, and each group AAAA decodes to three zero bytes, so one
    // line stands for the 57 zeros below.
    const std::string line(76, 'A');
    const std::string zeros(57, '\0');
    // Zm9vYmFy is "foobar" and Zm9v is "foo". In the references case &#x59; is the letter Y and
    // the other two are a CR and LF, to be ignored like a line end. The skipped x holds "!!",
    // which would be refused if it were taken as part of the value. The last case ends in a group
    // of three characters without padding.
    const Case cases[] = {
        {"one line", "<Y>Zm9vYmFy</Y>", "foobar"},
        {"folded lines", "<Y>" + line + "\n" + line + "\nZm9v\n</Y>", zeros + zeros + "foo"},
        {"CRLF lines", "<Y>" + line + "\r\nZm9v\r\n</Y>", zeros + "foo"},
        {"references", "<Y>Zm9v&#x59;mFy&#13;&#10;</Y>", "foobar"},
        {"CDATA", "<Y>Zm9<![CDATA[vYm]]>Fy</Y>", "foobar"},
        {"split by a skipped element", "<Y>Zm9v<x>!!</x>YmFy</Y>", "foobar"},
        {"empty", "<Y></Y>", ""},
        {"bad character", "<Y>Zm9v*mFy</Y>", std::nullopt},
        {"open group", "<Y>" + line + "\nZm9</Y>", std::nullopt},
    };
    for (const Case& c : cases) {
        // Non-empty at the start, so the "empty" case passes only if the argument is really
        // overwritten.
        QxMubArray::CharArray_t y("not yet");
        LambdaHandler handler([&](QxTlkRpc::RpcServerCall& call) {
            SOAPArgByteArray yIn("Y", &y);
            SOAPElement* args[] = {&yIn};
            call.ReadRequest(1, args);
            AnswerNothing(call);
        });
        // Every round registers its own handler under the same name, so the newest registration
        // has to be the one called.
        m_server.Register("bytes", handler);
        const auto out = Send(Request("bytes", c.element));
        if (c.bytes) {
            EXPECT_EQ(out.status, 200) << c.what << ": " << out.body;
            EXPECT_EQ(y.ToStdString(), *c.bytes) << c.what;
        } else {
            EXPECT_EQ(FaultCode(out.body), "SOAP-ENV:Client") << c.what << ": " << out.body;
            // Cuts off the 3 characters of the opening tag and the 4 of the closing one: an
            // element of 15 characters leaves the 8 of "Zm9v*mFy".
            const std::string text = c.element.substr(3, c.element.size() - 7);
            EXPECT_TRUE(Contains(out.body, "base64Binary")) << c.what << ": " << out.body;
            EXPECT_TRUE(Contains(out.body, text.substr(0, 64))) << c.what << ": " << out.body;
            // The fault quotes at most 64 characters. The open group case has 76 + 1 + 3 = 80, so
            // 64 must appear and 65 must not. For a shorter text both substrings would be the same
            // whole text, and the two checks would contradict each other.
            if (text.size() > 64) {
                EXPECT_FALSE(Contains(out.body, text.substr(0, 65))) << c.what << ": " << out.body;
            }
        }
    }
}

TEST_F(RequestReadingTest, UnreadableRequestsAreClientFaults) {
    // 70 levels inside Envelope, Body, echo and Text make 74 in all, which the reader must refuse
    // although the XML is well formed.
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<d>";
    for (int i = 0; i < 70; ++i) deep += "</d>";
    struct Case {
        const char* what;
        std::string body;
    };
    // The truncated request is cut at 150 characters, inside the closing Text tag. Both document
    // type cases declare the entity they use, so the refusal is not about an unknown name; that is
    // the separate undefined entity case.
    const Case cases[] = {
        {"not XML", "hello"},
        {"empty", ""},
        {"truncated", Request("echo", "<Text>x</Text>").substr(0, 150)},
        {"document type",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + Request("echo", "<Text>&a;</Text>")},
        {"external entity",
         "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + Request("echo", "<Text>&e;</Text>")},
        {"undefined entity", Request("echo", "<Text>&a;</Text>")},
        {"not an envelope", "<Envelope><Body><echo/></Body></Envelope>"},
        {"SOAP 1.2 envelope",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><echo/></e:Body></e:Envelope>"},
        {"no body", kEnvelopeOpen + "</SOAP-ENV:Envelope>"},
        {"empty body", kEnvelopeOpen + "<SOAP-ENV:Body/></SOAP-ENV:Envelope>"},
        {"two body elements",
         kEnvelopeOpen + "<SOAP-ENV:Body><echo/><echo/></SOAP-ENV:Body></SOAP-ENV:Envelope>"},
        {"header after body",
         kEnvelopeOpen + "<SOAP-ENV:Body><echo/></SOAP-ENV:Body><SOAP-ENV:Header/></SOAP-ENV:Envelope>"},
        {"a fault as request",
         kEnvelopeOpen + "<SOAP-ENV:Body><SOAP-ENV:Fault/></SOAP-ENV:Body></SOAP-ENV:Envelope>"},
        {"nested too deep", Request("echo", "<Text>" + deep + "</Text>")},
        {"integer that is none", Request("echo", "<Number>twelve</Number>")},
        {"unknown method", Request("nope", "")},
    };
    for (const Case& c : cases) {
        const auto out = Send(c.body);
        // Client faults also travel with status 500; only the fault code tells them from server
        // faults.
        EXPECT_EQ(out.status, 500) << c.what;
        EXPECT_EQ(FaultCode(out.body), "SOAP-ENV:Client") << c.what << ": " << out.body;
    }
    EXPECT_EQ(m_echo.calls, 0);
    // Some of these requests name echo and fail later, such as the one with "twelve". Every
    // BeginCall must still be paired with an EndCall.
    EXPECT_EQ(m_echo.begun, m_echo.ended);
    EXPECT_TRUE(Contains(Send(Request("nope", "")).body, "Unknown method 'nope'."));
}

TEST_F(RequestReadingTest, AHeaderIsAccepted) {
    const auto out = Send(kEnvelopeOpen +
                          "<SOAP-ENV:Header><x>y</x></SOAP-ENV:Header><SOAP-ENV:Body><echo><Text>h</Text></echo>"
                          "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
    EXPECT_EQ(out.status, 200) << out.body;
}

TEST_F(RequestReadingTest, HandlerFailuresAreServerFaults) {
    struct Case {
        const char* what;
        std::function<void(QxTlkRpc::RpcServerCall&)> body;
        const char* text;
    };
    const Case cases[] = {
        {"platform exception",
         [](QxTlkRpc::RpcServerCall&) { throw QxMubIo::IOException_t(QxMubMsg::CreateError_t("disk on fire")); },
         "disk on fire"},
        {"standard exception", [](QxTlkRpc::RpcServerCall&) { throw std::runtime_error("plain failure"); },
         "plain failure"},
        {"no answer", [](QxTlkRpc::RpcServerCall&) {}, "sent no answer"},
        {"two answers",
         [](QxTlkRpc::RpcServerCall& call) {
             AnswerNothing(call);
             // The second answer throws, and the caller must then get the fault in place of the
             // first answer.
             AnswerNothing(call);
         },
         "already been answered"},
    };
    for (const Case& c : cases) {
        LambdaHandler handler(c.body);
        m_server.Register("fails", handler);
        const auto out = Send(Request("fails", ""));
        EXPECT_EQ(out.status, 500) << c.what;
        EXPECT_EQ(FaultCode(out.body), "SOAP-ENV:Server") << c.what;
        EXPECT_TRUE(Contains(out.body, c.text)) << c.what << ": " << out.body;
        EXPECT_EQ(handler.begun, 1) << c.what;
        EXPECT_EQ(handler.ended, 1) << c.what;  // EndCall comes also after a throw
    }
}

namespace {

// Globals, because a plain function pointer can carry no state of the test.
std::vector<std::string> g_params;
bool g_authenticated = false;

int CountParams(const String_t& method, bool authenticated, int count, const String_t* params) {
    // assign drops whatever an earlier call left, so the method name is always entry 0 and the
    // parameters follow it.
    g_params.assign(1, method.Str());
    for (int i = 0; i < count; ++i) g_params.push_back(params[i].Str());
    g_authenticated = authenticated;
    return count * 10;
}

}  // namespace

TEST_F(RequestReadingTest, PlainFunctionTakesTextsAndAnswersAnInteger) {
    m_server.Register("mgrconf", &CountParams);
    const auto out = Send(Request("mgrconf", "<p>first</p><q>second <i>x</i></q><p/>"), true);
    ASSERT_EQ(out.status, 200) << out.body;
    // Parameters come in document order whatever their element names. The nested i is dropped but
    // the space before it stays, and an empty element counts as an empty text: three parameters,
    // hence the answer 30.
    EXPECT_EQ(g_params, (std::vector<std::string>{"mgrconf", "first", "second ", ""}));
    EXPECT_TRUE(g_authenticated);
    EXPECT_TRUE(Contains(out.body, "<mgrconfResponse><return xsi:type=\"xsd:int\">30</return></mgrconfResponse>"))
        << out.body;
}

TEST_F(RequestReadingTest, ServerThatRequiresAuthentication) {
    QxTlkRpc::RpcServer strict(TransportConfig(),
                               QxTlkRpc::RpcServer::Options().SetBasePath("/rpc").SetRequireAuthentication(true));
    strict.Register("echo", m_echo);
    // From here on Send talks to the strict server instead of the fixture's own.
    m_handler = strict.GetMessageHandler();
    EXPECT_EQ(FaultCode(Send(Request("echo", ""), false).body), "SOAP-ENV:Client");
    EXPECT_EQ(Send(Request("echo", ""), true).status, 200);
    EXPECT_TRUE(m_echo.authenticated);
}

TEST_F(RequestReadingTest, LastHandleWaitsForTheCallInProgress) {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    bool processed = false;
    LambdaHandler blocking([&](QxTlkRpc::RpcServerCall& call) {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        processed = true;
        lock.unlock();
        AnswerNothing(call);
    });
    // Held in an optional so that reset() can end the server at a chosen moment while m_handler
    // still refers to it.
    auto server = std::make_optional<QxTlkRpc::RpcServer>(TransportConfig(),
                                                          QxTlkRpc::RpcServer::Options().SetBasePath("/rpc"));
    server->Register("block", blocking);
    m_handler = server->GetMessageHandler();

    QxTlkMsg::OutboundMessage blockedAnswer;
    std::thread caller([&] { blockedAnswer = Send(Request("block", "")); });
    {
        // Without this wait the server could be ended before the request got in, and the blocked
        // call would be turned away with 503.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    // Atomic because the main thread reads it while the destroyer may be writing. The plain bool
    // next to it is read only after the join.
    std::atomic<bool> destroyed{false};
    bool processedWhenDestroyed = false;
    std::thread destroyer([&] {
        // Has to block until Process is through; the value of processed read right after shows
        // whether it did.
        server.reset();
        std::lock_guard<std::mutex> lock(mutex);
        processedWhenDestroyed = processed;
        destroyed = true;
    });
    // Once the server refuses new calls its last handle is going.
    while (Send(Request("echo", "")).status != 503) {
    }
    // This server has no echo, so until shutdown starts the loop above gets faults for an unknown
    // method. A 503 means shutdown has begun, and with release still false the reset cannot have
    // finished.
    EXPECT_FALSE(destroyed);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    // Both joins must come before the checks below, which read what the two threads wrote without
    // a lock.
    destroyer.join();
    caller.join();
    EXPECT_TRUE(processedWhenDestroyed);
    // The call already in progress still gets its normal answer, although new ones were refused
    // meanwhile.
    EXPECT_EQ(blockedAnswer.status, 200);
    EXPECT_EQ(blocking.ended, 1);
}
