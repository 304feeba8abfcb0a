#ifndef CHILDANSWER_H
#define CHILDANSWER_H

// The child's side of the wire. Before anything of the plugin runs: the
// answers keep the descriptor the parent reads to themselves, numbered
// above those a plugin takes for its own, and the plugin's stdout and
// stderr go to the file `output` (to stderr where none is given). Then that the Qt platform is up;
// each step waits for the parent's byte on stdin.

#include "ChildProtocol.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace pluginhost {

// The first line, on stdout itself, before keepAnswersApart().
void sendHello();
void keepAnswersApart(const QString& output);
// `waitToBeHeld`: then waits for the parent's byte (childWaitsToBeHeld).
void sendStarted(bool waitToBeHeld);
// What the child is about to do, should it never come back.
void sendPhase(const QString& phase);
void sendStep(const Step& step);
void sendResult(const ChildOutcome& outcome);
// Only writes: for a line made ahead (resultLine()), at a moment when
// nothing more may be allocated. Where the plugin took the descriptor away,
// the child ends with answerLostExitStatus instead.
void sendLine(const QByteArray& line);

} // namespace pluginhost

#endif // CHILDANSWER_H
