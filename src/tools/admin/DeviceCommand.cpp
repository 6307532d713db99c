// lyr-admin device: service work on an audiometer (or lyr-sim) on a serial
// port, without the workstation. Dispatches to the verbs that registered.
#include "DeviceCommand.h"

namespace lyr::admin {

namespace {

// The list is a function-local static, so it is built on first use, whichever registration runs
// first during static initialisation and in whatever order the files are initialised.
QList<DeviceVerb> &verbs()
{
    static QList<DeviceVerb> list;
    return list;
}

// Usage lines of the family. The verbs register at static initialisation
// too, in no fixed order, so the usage text names the family's synopsis here.
const char *const kSynopsis =
    "device poll --port NAME --seconds S [--json]\n"
    "                                       start remote operation, report every change of\n"
    "                                       the status byte (patient buttons) for S seconds,\n"
    "                                       then end remote operation. NAME: ttyUSB0, pts/3,\n"
    "                                       /dev/pts/3, COM1 (= /dev/ttyS0)\n"
    "device probe --port NAME [--refresh] [--json]\n"
    "                                       read the connector offsets and the calibration\n"
    "                                       as the workstation does at its start (the\n"
    "                                       calibration from Calibrat.tbl in the data folder\n"
    "                                       when valid; --refresh reads the device again).\n"
    "                                       NAME \"\" gives the built-in offsets\n"
    "device tone --port NAME --channel C --transducer T --signal S --frequency F\n"
    "            --level L --seconds D [--json]\n"
    "                                       present a tone through the audiometer model on\n"
    "                                       channel C (0 right, 1 left) for D seconds and\n"
    "                                       print the final state of both channels. T and S\n"
    "                                       are device codes or names (2 or tdAC2, 1 or stSine)";

int runDevice(Arguments &args)
{
    // The first word is the verb; the rest go into a new Arguments, so the verb parses only its
    // own options. The first registered verb with a matching name wins.
    QStringList all = args.all();
    const QString verb = all.isEmpty() ? QString() : all.takeFirst();
    for (const DeviceVerb &v : verbs()) {
        if (v.name == verb) {
            Arguments rest(all);
            return v.run(rest);
        }
    }
    // A missing or unknown verb gives a usage error that names the registered verbs in
    // registration order, which is not fixed between builds.
    QStringList names;
    for (const DeviceVerb &v : verbs())
        names << v.name;
    return usageError(
        verb.isEmpty()
            ? QStringLiteral("device needs a verb (%1)").arg(names.join(u'|'))
            : QStringLiteral("unknown device verb \"%1\" (%2)").arg(verb, names.join(u'|')));
}

const AdminCommandRegistration registration(QStringLiteral("device"),
                                            QString::fromLatin1(kSynopsis), runDevice);

} // namespace

// Registrations are expected to be static objects in the verbs' own files, appending to the list
// before runDevice can read it.
DeviceVerbRegistration::DeviceVerbRegistration(const QString &name, const QString &synopsis,
                                               CommandFunction run)
{
    verbs().append({name, synopsis, std::move(run)});
}

} // namespace lyr::admin
