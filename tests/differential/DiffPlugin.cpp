// A Qt plugin that imports one name of the differential library: a function
// (TARN_DIFF_FUNCTION), which ld.so binds lazily where asked, or a datum,
// which it binds at load whatever it is asked.

#include <QtCore/QObject>
#include <QtCore/QtPlugin>

#if defined(TARN_DIFF_FUNCTION)
extern "C" int tarnDiffFunction();
extern "C" Q_DECL_EXPORT int tarnDiffUse()
{
    return tarnDiffFunction();
}
#else
extern "C" int tarnDiffData;
extern "C" Q_DECL_EXPORT int tarnDiffUse()
{
    return tarnDiffData;
}
#endif

class DiffPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.tarn.fixture.Differential/1.0")
};

#include "DiffPlugin.moc"
