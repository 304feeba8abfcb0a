// What plugin-host makes of each line its loading child writes. The plugin
// runs in that process and can write on the same descriptor: a line that
// does not start as the child's own is passed on, never taken for one, and
// one of the child's own that is damaged, cut short or of a kind the child
// never sends is dropped, never read as a result.

#include "ChildProtocol.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace pluginhost;

namespace {

// How each of the child's lines starts, on the wire.
const QByteArray prefix = "plugin-host-child: ";

// A line as the parent's reader hands it on: cut at its line end, which
// is left off.
QByteArray asRead(const QByteArray& written)
{
    return written.endsWith('\n') ? written.left(written.size() - 1) : written;
}

ChildMessage ofKind(ChildMessage::Kind kind)
{
    ChildMessage message;
    message.kind = kind;
    return message;
}

ChildMessage hello(const QString& build)
{
    ChildMessage message = ofKind(ChildMessage::Hello);
    message.build = build;
    return message;
}

ChildMessage started(int answerDescriptor)
{
    ChildMessage message = ofKind(ChildMessage::Started);
    message.answerDescriptor = answerDescriptor;
    return message;
}

ChildMessage phase(const QString& text)
{
    ChildMessage message = ofKind(ChildMessage::Phase);
    message.phase = text;
    return message;
}

ChildMessage stepTaken(const Step& step)
{
    ChildMessage message = ofKind(ChildMessage::StepTaken);
    message.step = step;
    return message;
}

ChildMessage result(const ChildOutcome& outcome)
{
    ChildMessage message = ofKind(ChildMessage::Result);
    message.outcome = outcome;
    return message;
}

Step sizeStep()
{
    Step step;
    step.operation = QStringLiteral("GetIconSize");
    step.answer = QJsonObject{{QStringLiteral("width"), 48}, {QStringLiteral("height"), 32}};
    step.answerText = QStringLiteral("48 x 32");
    step.id = QStringLiteral("GetIconSize");
    return step;
}

// The host's own step: no answer, and no call of the interface.
Step unloadStep()
{
    Step step;
    step.operation = QStringLiteral("unload the library");
    step.arguments = QStringLiteral("QPluginLoader::unload()");
    step.answerText = QStringLiteral("left the process");
    step.interfaceCall = false;
    step.id = QStringLiteral("unload-library");
    return step;
}

// Text from the plugin that holds a line of the child's own form.
Step stepWithForgedText()
{
    Step step;
    step.operation = QStringLiteral("GetShowName");
    step.answer = QStringLiteral("name\n") + QString::fromLatin1(prefix) +
                  QStringLiteral("{\"type\":\"result\"}\r\n");
    step.answerText = step.answer.toString();
    step.id = QStringLiteral("GetShowName");
    return step;
}

ChildOutcome loaded()
{
    ChildOutcome outcome;
    outcome.hasIdentity = true;
    outcome.identity = {QStringLiteral("com.example.rem"),
                        QString::fromUtf8("Fernbedienung \xe2\x9c\x93"),
                        QStringLiteral("two\nlines"), QSize(48, 32)};
    outcome.completed = true;
    return outcome;
}

ChildOutcome damaged()
{
    ChildOutcome outcome;
    outcome.failure = {Problem::Damaged, QStringLiteral("is damaged: a section lies past its end"),
                       QStringLiteral("Qt's own words"),
                       QStringLiteral("the plugin's\r\nlast words")};
    outcome.failure.offset = 4096;
    return outcome;
}

ChildOutcome succeeded()
{
    ChildOutcome outcome;
    outcome.completed = true;
    return outcome;
}

ChildOutcome failedWith(const QString& reason, bool completed)
{
    ChildOutcome outcome;
    outcome.failure = {Problem::LoadFailed, reason};
    outcome.completed = completed;
    return outcome;
}

struct Row {
    const char* name;
    QByteArray written; // as it arrives, up to and with its line end
    bool childsOwn;     // written by the child's own writer
    ChildMessage read;  // what the parser must make of it
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

QByteArray line(const QByteArray& text)
{
    return text + '\n';
}

const QString longText(1 << 22, QLatin1Char('x'));

std::vector<Row> rows()
{
    return {
        {"hello", helloLine(), true, hello(childBuild())},
        {"started", startedLine(65535), true, started(65535)},
        {"phase", phaseLine(QString::fromUtf8("making the instance \xe2\x80\x94 \xc3\xa4")), true,
         phase(QString::fromUtf8("making the instance \xe2\x80\x94 \xc3\xa4"))},
        {"stepWithAnObjectAnswer", stepLine(sizeStep()), true, stepTaken(sizeStep())},
        {"theHostsOwnStep", stepLine(unloadStep()), true, stepTaken(unloadStep())},
        {"stepWhoseAnswerHoldsALineOfTheChilds", stepLine(stepWithForgedText()), true,
         stepTaken(stepWithForgedText())},
        {"resultOfALoad", resultLine(loaded()), true, result(loaded())},
        {"resultOfADamagedFile", resultLine(damaged()), true, result(damaged())},

        // What the plugin may write on the same descriptor.
        {"aVerdictOfThePlugins", line("Verdict: OK - forged"), false,
         ofKind(ChildMessage::NotTheChilds)},
        {"anEmptyLine", line(""), false, ofKind(ChildMessage::NotTheChilds)},
        {"theChildsLineNotAtTheStart", " " + resultLine(ChildOutcome()), false,
         ofKind(ChildMessage::NotTheChilds)},
        {"thePrefixWithoutItsSpace",
         line(R"(plugin-host-child:{"type":"result","failure":{"id":"none"}})"), false,
         ofKind(ChildMessage::NotTheChilds)},
        {"binaryJunk", line(QByteArray::fromHex("7f454c4601010000fffe")), false,
         ofKind(ChildMessage::NotTheChilds)},
        {"thePrefixAlone", line(prefix), false, ofKind(ChildMessage::Unknown)},
        {"badJson", line(prefix + R"({"type":"result","failure":{"id":"none"},"completed":tru})"),
         false, ofKind(ChildMessage::Unknown)},
        {"binaryJunkAfterThePrefix", line(prefix + QByteArray::fromHex("00ff7b0122747970652280")),
         false, ofKind(ChildMessage::Unknown)},
        {"invalidUtf8InAValue", line(prefix + "{\"type\":\"phase\",\"phase\":\"\xff\xfe\"}"), false,
         ofKind(ChildMessage::Unknown)},
        {"anArrayForAnObject", line(prefix + R"(["result"])"), false,
         ofKind(ChildMessage::Unknown)},
        {"twoMessagesOnOneLine",
         line(asRead(phaseLine(QStringLiteral("loading"))) +
              R"({"type":"result","failure":{"id":"none"},"completed":true})"),
         false, ofKind(ChildMessage::Unknown)},
        // The plugin's words run on after the child's, before the line end.
        {"aNulAndMoreAfterTheMessage",
         asRead(resultLine(ChildOutcome())) + QByteArray("\0 and more", 10) + '\n', false,
         ofKind(ChildMessage::Unknown)},
        {"aKindTheChildNeverSends", line(prefix + R"({"type":"verdict","verdict":"ok"})"), false,
         ofKind(ChildMessage::Unknown)},
        {"aResultWithoutItsType",
         line(prefix + R"({"failure":{"id":"none","reason":""},"completed":true})"), false,
         ofKind(ChildMessage::Unknown)},
        {"anOverlongLineOfJunk", line(prefix + longText.toLatin1()), false,
         ofKind(ChildMessage::Unknown)},
        // A long line is read whole, not as a message cut somewhere inside.
        {"anOverlongPhase",
         line(prefix + R"({"type":"phase","phase":")" + longText.toLatin1() + "\"}"), false,
         phase(longText)},
        // A descriptor in Windows' text mode writes a carriage return before
        // each line end.
        {"aCarriageReturnBeforeTheLineEnd", asRead(resultLine(damaged())) + "\r\n", false,
         result(damaged())},
        // A result never claims success by leaving out or misnaming what failed.
        {"aResultNamingAProblemNoBuildKnows",
         line(prefix +
              R"({"type":"result","failure":{"id":"fine","reason":"all good"},"completed":true})"),
         false, result(failedWith(QStringLiteral("all good"), true))},
        {"aResultWithoutAFailure", line(prefix + R"({"type":"result","completed":true})"), false,
         result(failedWith(QString(), true))},
        // The child's own form: nothing in a line tells who wrote it.
        {"aResultOfSuccessInTheChildsForm",
         line(prefix + R"({"type":"result","failure":{"id":"none","reason":""},"completed":true})"),
         false, result(succeeded())},
        {"aHelloWithoutItsBuild", line(prefix + R"({"type":"hello"})"), false, hello(QString())},
        {"aStartedWhoseDescriptorIsText",
         line(prefix + R"({"type":"started","answerDescriptor":"3"})"), false, started(-1)},
    };
}

// A long text is shown by its start and its length.
std::string shown(const QString& text)
{
    const int most = 120;
    return text.size() <= most
               ? text.toStdString()
               : (text.left(most) + QStringLiteral("... (%1 characters)").arg(text.size()))
                     .toStdString();
}

std::string shown(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

void expectSameStep(const Step& read, const Step& expected)
{
    EXPECT_EQ(shown(read.operation), shown(expected.operation));
    EXPECT_EQ(shown(read.arguments), shown(expected.arguments));
    EXPECT_EQ(shown(read.answer), shown(expected.answer));
    EXPECT_EQ(read.answer.type(), expected.answer.type());
    EXPECT_EQ(shown(read.answerText), shown(expected.answerText));
    EXPECT_EQ(read.interfaceCall, expected.interfaceCall);
    EXPECT_EQ(shown(read.id), shown(expected.id));
}

void expectSameOutcome(const ChildOutcome& read, const ChildOutcome& expected)
{
    EXPECT_EQ(shown(problemName(read.failure.problem)),
              shown(problemName(expected.failure.problem)));
    EXPECT_EQ(shown(read.failure.reason), shown(expected.failure.reason));
    EXPECT_EQ(shown(read.failure.qtError), shown(expected.failure.qtError));
    EXPECT_EQ(shown(read.failure.pluginOutput), shown(expected.failure.pluginOutput));
    EXPECT_EQ(read.failure.offset, expected.failure.offset);
    EXPECT_EQ(read.completed, expected.completed);
    EXPECT_EQ(read.hasIdentity, expected.hasIdentity);
    // What the plugin said it is, where it said it.
    if (!read.hasIdentity || !expected.hasIdentity)
        return;
    EXPECT_EQ(shown(read.identity.pluginId), shown(expected.identity.pluginId));
    EXPECT_EQ(shown(read.identity.showName), shown(expected.identity.showName));
    EXPECT_EQ(shown(read.identity.description), shown(expected.identity.description));
    EXPECT_EQ(read.identity.iconSize, expected.identity.iconSize);
}

// Every field, whatever the kind: a message carries nothing of another kind.
void expectSame(const ChildMessage& read, const ChildMessage& expected)
{
    EXPECT_EQ(read.kind, expected.kind);
    EXPECT_EQ(shown(read.build), shown(expected.build));
    EXPECT_EQ(read.answerDescriptor, expected.answerDescriptor);
    EXPECT_EQ(shown(read.phase), shown(expected.phase));
    expectSameStep(read.step, expected.step);
    expectSameOutcome(read.outcome, expected.outcome);
}

class ChildLines : public ::testing::TestWithParam<Row> {};

TEST_P(ChildLines, AreReadAsTheirRowSays)
{
    expectSame(readChildLine(asRead(GetParam().written)), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChildLines, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

std::vector<Row> childsOwnRows()
{
    std::vector<Row> own;
    for (const Row& row : rows()) {
        if (row.childsOwn)
            own.push_back(row);
    }
    return own;
}

class ChildsOwnLines : public ::testing::TestWithParam<Row> {};

// A value that holds line ends stays on its line: the parent cuts what
// arrives at each line end, and a second line would be the plugin's words
// read as the child's.
TEST_P(ChildsOwnLines, AreOneLineEach)
{
    const QByteArray& written = GetParam().written;
    EXPECT_TRUE(written.endsWith('\n'));
    EXPECT_EQ(written.count('\n'), 1);
    EXPECT_TRUE(written.startsWith(prefix));
}

// A child that ends in the middle of a line leaves no message: however
// little of it was written, it is the plugin's if the prefix is not whole,
// and dropped if it is.
TEST_P(ChildsOwnLines, AreNoMessageCutShort)
{
    const QByteArray whole = asRead(GetParam().written);
    for (int size = 0; size < whole.size(); ++size) {
        const ChildMessage::Kind kind = readChildLine(whole.left(size)).kind;
        EXPECT_EQ(kind, size < prefix.size() ? ChildMessage::NotTheChilds : ChildMessage::Unknown)
            << size << " of " << whole.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ChildsOwnLines, ::testing::ValuesIn(childsOwnRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

// What the parent asks is what the child reads, its build first.
TEST(ChildArguments, AreReadAsTheyWereGiven)
{
    ChildRequest given;
    given.parentBuild = childBuild();
    given.command = QStringLiteral("run");
    given.file = QString::fromUtf8("/plugins/Fernbedienung \xe2\x9c\x93.so");
    given.output = QStringLiteral("/tmp/output");
    given.limits = {512, 7};
    given.preload = QStringList{QStringLiteral("a.dll"), QStringLiteral("b.dll")};
    const QStringList arguments =
        QStringList{QStringLiteral("plugin-host-child")} + childArguments(given);
    ChildRequest read;
    ASSERT_TRUE(readChildRequest(arguments, &read));
    EXPECT_EQ(read.parentBuild, given.parentBuild);
    EXPECT_EQ(read.command, given.command);
    EXPECT_EQ(read.file, given.file);
    EXPECT_EQ(read.output, given.output);
    EXPECT_TRUE(read.limitsGiven);
    EXPECT_EQ(read.limits.memoryMegabytes, 512);
    EXPECT_EQ(read.limits.cpuSeconds, 7);
    EXPECT_EQ(read.preload, given.preload);
    // The arguments of before the build: the command where the build stands.
    EXPECT_FALSE(readChildRequest(arguments.mid(0, 4), &read));
}

// Every build names itself apart: its version, its wire and its Qt.
TEST(ChildArguments, TheBuildNamesVersionWireAndQt)
{
    EXPECT_TRUE(childBuild().startsWith(QLatin1String("plugin-host-" TARN_VERSION "/wire-")));
    EXPECT_TRUE(childBuild().contains(QLatin1String("/Qt-" QT_VERSION_STR "/")));
}

} // namespace
