/*
 * Runs a private print daemon out of one folder and drives it with the print system's client
 * programs. WriteConfiguration empties the folder's state subfolders and writes the two daemon
 * configuration files, the copy filter and the printer description. Start calls it, copies the
 * daemon binary into the folder, launches it in the foreground and polls the status tool until the
 * scheduler reports itself running. Every queue and job call goes through Tool, which points the
 * client at this server's socket. Stop ends the daemon and the destructor calls it, so no daemon
 * outlives its PrintServer.
 */
#include "print_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <grp.h>
#include <unistd.h>

namespace {

// Succeeds only when open, full write and permission change all succeed; the first failure skips
// the rest and leaves the path and Qt's error text in why.
bool WriteText(const QString& path, const QString& text, QFileDevice::Permissions mode, QString* why) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) != text.toUtf8().size() ||
      !f.setPermissions(mode)) {
    *why = path + ": " + f.errorString();
    return false;
  }
  return true;
}

// kReadable is read-write for the owner and read-only for everyone else; kProgram adds execute for
// all, for the folder, the filter script and the daemon copy.
constexpr QFileDevice::Permissions kReadable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kProgram =
    kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// The queue's only filter hands the document on as it came. A raw queue has no filter at all,
// and a file device has no backend program: the daemon then starts no process for the job, so
// nothing ever opens the output file and the job is reported completed without one.
constexpr const char* kCopyFilter =
    "#!/bin/sh\n"
    "# Hands the document on unchanged: from the file named last, or from standard input.\n"
    "exec cat ${6:+\"$6\"}\n";

// A printer that takes PDF documents, on A4 (default) or letter paper with 6.35 mm edges.
QString Description(const QString& filter) {
  // The %1 in the cupsFilter line becomes the filter's full path, so PDF jobs on this printer pass
  // through the copy filter in this folder.
  return QStringLiteral(
             "*PPD-Adobe: \"4.3\"\n"
             "*FormatVersion: \"4.3\"\n"
             "*FileVersion: \"1.0\"\n"
             "*LanguageVersion: English\n"
             "*LanguageEncoding: ISOLatin1\n"
             "*PCFileName: \"PDFFILE.PPD\"\n"
             "*Manufacturer: \"Local\"\n"
             "*Product: \"(PDF file)\"\n"
             "*ModelName: \"PDF file\"\n"
             "*ShortNickName: \"PDF file\"\n"
             "*NickName: \"PDF file\"\n"
             "*PSVersion: \"(3010.000) 0\"\n"
             "*LanguageLevel: \"3\"\n"
             "*ColorDevice: False\n"
             "*DefaultColorSpace: Gray\n"
             "*FileSystem: False\n"
             "*Throughput: \"1\"\n"
             "*TTRasterizer: Type42\n"
             "*cupsVersion: 2.4\n"
             "*cupsFilter: \"application/pdf 0 %1\"\n"
             "*OpenUI *PageSize/Media Size: PickOne\n"
             "*OrderDependency: 10 AnySetup *PageSize\n"
             "*DefaultPageSize: A4\n"
             "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
             "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
             "*CloseUI: *PageSize\n"
             "*OpenUI *PageRegion: PickOne\n"
             "*OrderDependency: 10 AnySetup *PageRegion\n"
             "*DefaultPageRegion: A4\n"
             "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
             "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
             "*CloseUI: *PageRegion\n"
             "*DefaultImageableArea: A4\n"
             "*ImageableArea A4/A4: \"18 18 577 824\"\n"
             "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n"
             "*DefaultPaperDimension: A4\n"
             "*PaperDimension A4/A4: \"595 842\"\n"
             "*PaperDimension Letter/US Letter: \"612 792\"\n")
      .arg(filter);
}

}  // namespace

PrintServer::PrintServer(QString folder) : m_folder(std::move(folder)) {}

PrintServer::~PrintServer() { Stop(); }

bool PrintServer::WriteConfiguration(QString* why) {
  // A fresh server every time: no queue, job or log of an earlier run.
  for (const char* sub : {"spool", "cache", "state", "log", "ppd", "ssl"}) {
    // The spool folder also gets a tmp subfolder, the TempDir named below; for a folder /t that is
    // /t/spool/tmp.
    QDir(m_folder + '/' + sub).removeRecursively();
    if (!QDir().mkpath(m_folder + '/' + sub + (QByteArray(sub) == "spool" ? "/tmp" : ""))) {
      *why = "cannot make " + m_folder + '/' + sub;
      return false;
    }
  }
  // A file that is already missing is not an error; the result of remove is ignored.
  for (const char* file : {"printers.conf", "classes.conf", "subscriptions.conf", "printcap"})
    QFile::remove(m_folder + '/' + file);

  // Run as root, the daemon takes an unprivileged account for its filters, which must reach the
  // filter program in this folder; the system group may administer the queues.
  const bool root = geteuid() == 0;
  // getgrgid can return null, and root is then named as the system group.
  const group* own = getgrgid(getegid());
  QString files = QStringLiteral(
                      "ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                      "StateDir %1/state\nServerKeychain %1/ssl\nPrintcap %1/printcap\n"
                      "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                      "FileDevice Yes\nSystemGroup %2\n")
                      .arg(m_folder, own != nullptr ? QString::fromLocal8Bit(own->gr_name) : "root");
  if (root) files += "User lp\nGroup lp\n";
  const QString conf = QStringLiteral(
                           "Listen %1\nLogLevel debug\nMaxLogSize 0\nBrowsing No\nWebInterface No\n"
                           "DefaultShared No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                           .arg(Socket());
  // Gives everyone search access to the folder so the unprivileged filter account can reach
  // copy-filter; a failure here is ignored.
  QFile::setPermissions(m_folder, kProgram);
  // The chain stops at the first failed write, so why names that file.
  return WriteText(m_folder + "/cups-files.conf", files, kReadable, why) &&
         WriteText(m_folder + "/cupsd.conf", conf, kReadable, why) &&
         WriteText(m_folder + "/copy-filter", kCopyFilter, kProgram, why) &&
         WriteText(m_folder + "/pdf-file.ppd", Description(m_folder + "/copy-filter"), kReadable, why);
}

bool PrintServer::Start(QString* why) {
  Stop();
  // A socket path of 100 bytes or more in the local encoding is refused before anything is
  // written.
  if (Socket().toLocal8Bit().size() >= 100) {
    *why = "the socket path is too long for a local socket: " + Socket();
    return false;
  }
  if (!WriteConfiguration(why)) return false;
  // The daemon program runs from this folder: a security profile that the machine may hold for
  // the installed program confines it to the system's own print folders.
  const QString daemon = m_folder + "/cupsd";
  // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
  QFile::remove(daemon);
  if (!QFile::copy(QStringLiteral(QELT_CUPSD), daemon) || !QFile::setPermissions(daemon, kProgram)) {
    *why = "cannot copy " QELT_CUPSD " to " + daemon;
    return false;
  }
  // A socket file left by an earlier run is removed before the new daemon starts.
  QFile::remove(Socket());
  m_daemon.setStandardOutputFile(m_folder + "/log/cupsd.out");
  m_daemon.setStandardErrorFile(m_folder + "/log/cupsd.out");
  // -f keeps the daemon in the foreground, so this QProcess tracks it and Stop can end it; -c and
  // -s name the two files written above.
  m_daemon.start(daemon, {"-f", "-c", m_folder + "/cupsd.conf", "-s", m_folder + "/cups-files.conf"});
  if (!m_daemon.waitForStarted(kWaitMs)) {
    *why = "the print server did not start: " + m_daemon.errorString();
    return false;
  }
  // One deadline covers the whole polling loop; each attempt is followed by a 50 ms pause.
  const QDeadlineTimer deadline(kWaitMs);
  QString out, ignored;
  // Tool clears out when a call fails, so a failed status call never matches the phrase.
  while (!(Tool(QELT_LPSTAT, {"-r"}, &out, &ignored) && out.contains("scheduler is running"))) {
    // If the daemon has already exited, the loop stops at once instead of waiting for the
    // deadline; the log then explains the failure.
    if (!Running() || deadline.hasExpired()) {
      *why = "the print server never answered:\n" + Log();
      Stop();
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}

// In the worst case this waits 2 × kWaitMs, once after terminate and once after kill.
void PrintServer::Stop() {
  if (!Running()) return;
  m_daemon.terminate();
  if (!m_daemon.waitForFinished(kWaitMs)) {
    m_daemon.kill();
    m_daemon.waitForFinished(kWaitMs);
  }
}

bool PrintServer::Tool(const QString& program, const QStringList& args, QString* output, QString* why) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The system environment is copied with CUPS_SERVER pointed at this server's socket, so the
  // client never reaches the machine's own print system.
  env.insert("CUPS_SERVER", Socket());
  p.setProcessEnvironment(env);
  p.start(program, args);
  // A program that fails to start also makes this false and is reported as "did not end".
  const bool ended = p.waitForFinished(kWaitMs);
  *output = QString::fromLocal8Bit(p.readAllStandardOutput());
  const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
  // Success needs a normal exit with code 0; anything else puts the command line and its standard
  // error in why.
  if (ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  *why = program + ' ' + args.join(' ') + ": " + (ended ? errors : QStringLiteral("did not end"));
  output->clear();
  return false;
}

bool PrintServer::AddFileQueue(const QString& name, const QString& output, bool makeDefault, QString* why) {
  QString out;
  return Tool(QELT_LPADMIN, {"-p", name, "-v", "file://" + output, "-P", m_folder + "/pdf-file.ppd", "-E"}, &out,
              why) &&
         (!makeDefault || Tool(QELT_LPADMIN, {"-d", name}, &out, why));
}

bool PrintServer::DeleteQueue(const QString& name, QString* why) {
  QString out;
  return Tool(QELT_LPADMIN, {"-x", name}, &out, why);
}

QStringList PrintServer::Jobs(const QString& queue, bool completed) const {
  QString out, why;
  // A failed call is ignored and yields an empty list.
  Tool(QELT_LPSTAT, {"-W", completed ? "completed" : "all", "-o", queue}, &out, &why);
  QStringList ids;
  // Each line's first space-separated word is taken as the job id.
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) ids << line.section(' ', 0, 0);
  return ids;
}

QString PrintServer::Log() const {
  QFile f(m_folder + "/log/error_log");
  QFile daemon(m_folder + "/log/cupsd.out");
  QString text;
  // The daemon's own output comes first, then the error log; a file that cannot be opened adds
  // nothing.
  if (daemon.open(QIODevice::ReadOnly)) text += QString::fromLocal8Bit(daemon.readAll());
  if (f.open(QIODevice::ReadOnly)) text += QString::fromLocal8Bit(f.readAll());
  return text;
}
