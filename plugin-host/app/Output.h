#ifndef OUTPUT_H
#define OUTPUT_H

// Printing the reports: lines for people, one JSON document for scripts.
// Problems always go to stderr as well, naming the file.

#include "Inspect.h"
#include "Run.h"

#include <QtCore/QJsonObject>

namespace pluginhost {

void printFailure(const QString& file, const Failure& failure);

// `first`: no report was printed before this one.
void printInspectText(const InspectReport& report, bool first = true);
void printInspectSummaryText(const QList<InspectReport>& reports);

void printStepText(const Step& step);
void printRunSummaryText(const RunReport& report);

void printJson(const QJsonObject& document);

} // namespace pluginhost

#endif // OUTPUT_H
