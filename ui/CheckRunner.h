// Runs checks on background threads and hands what they find to the window's
// thread in batches, in the order found.
//
// A check never touches a widget. It puts its updates (result lines, its end,
// its progress) into a queue shared with the runner and asks the runner's
// thread to take them. The runner takes them in slices of a few
// milliseconds, so that the window keeps answering however fast results
// come, and a check that gets far ahead waits until the window catches up.
// When the runner goes away, the checks it started are told to stop and
// nothing more is delivered.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CheckRunner : public QObject {
    Q_OBJECT
public:
    explicit CheckRunner(QObject* parent = nullptr);
    ~CheckRunner() override;

    // Starts one check of the file at path (bytes as given to the system)
    // against entries, and returns its number. The check decodes the file
    // in codePage, or in the system's code page when that is empty.
    int Start(std::string path, std::vector<std::string> entries, std::string codePage = {});

    // Checks still running in this process.
    static int Running();

    // Waits until every check has ended or the time is up; true if all ended.
    static bool WaitForAll(std::chrono::milliseconds limit);

    // Longest time the window's thread may spend on one slice of updates.
    static constexpr std::chrono::milliseconds kSlice{8};

signals:
    // Result lines of one check, in order, ready to show.
    void ResultsReady(int check, const QString& lines);
    // The check has read bytesRead of a file of fileSize bytes.
    void Progress(int check, std::uint64_t bytesRead, std::uint64_t fileSize);
    // The check is over: failure is empty when it went to the end.
    void Finished(int check, const QString& failure);

private:
    struct Shared;

    void Deliver();

    std::shared_ptr<Shared> shared_;
    int lastCheck_ = 0;
};
