#pragma once
// A print server of the test's own: the machine's CUPS daemon program run with a configuration,
// spool, logs and socket in a folder of the test, so the machine's own print system is never
// touched. Its queues write every job to a file: a PDF document goes through unchanged, so what
// the print server received can be read back with the poppler tools.

#include <QProcess>
#include <QString>
#include <QStringList>

class PrintServer {
 public:
  // Generous bound for anything the print server must do on a loaded machine.
  static constexpr int kWaitMs = 60'000;

  // folder holds everything of the server; its socket is folder + "/cups.sock".
  explicit PrintServer(QString folder);
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  QString Socket() const { return m_folder + "/cups.sock"; }

  // Writes a fresh configuration (an earlier run's queues and jobs are dropped), starts the
  // daemon and waits until it answers. False, with the reason in why, when it does not.
  bool Start(QString* why);
  // Ends the daemon (terminate, then kill after the bound); nothing when it is not running.
  void Stop();
  bool Running() const { return m_daemon.state() != QProcess::NotRunning; }

  // Adds an enabled queue that writes each job to output, on A4 paper by default; makes it the
  // default printer when asked. False, with the tool's words in why, when the server refuses.
  bool AddFileQueue(const QString& name, const QString& output, bool makeDefault, QString* why);
  bool DeleteQueue(const QString& name, QString* why);
  // Ids of the jobs the server holds for queue ("lab-1"), finished ones only when asked.
  QStringList Jobs(const QString& queue, bool completed) const;
  // The server's error log, for the messages of failed checks.
  QString Log() const;

 private:
  // Runs one of the print system's client programs against this server; its output, or the
  // empty string with the reason in why when it failed.
  bool Tool(const QString& program, const QStringList& args, QString* output, QString* why) const;
  bool WriteConfiguration(QString* why);

  QString m_folder;
  QProcess m_daemon;
};
