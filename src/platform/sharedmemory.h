#pragma once
#include <QString>

// A named block of shared memory kept alive for code that opens it by name (the program itself
// neither reads nor writes it). POSIX shared memory, created for the current user only: a block
// of that name owned by someone else, or open to others, is refused rather than used.
// Several objects of one name in one process share the block; the last one removes the name.
class TSharedMemory
{
public:
    TSharedMemory(const QString &name, int size);
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory &) = delete;
    TSharedMemory &operator=(const TSharedMemory &) = delete;

    // Empty when the block is mapped; else "TSharedmemory createfilemapping error" or
    // "Tfilemapping map view error", followed by the system's reason.
    QString Error() const { return FError; }
    bool IsValid() const { return FView != nullptr; }
    void *View() const { return FView; }
    int Size() const { return FSize; }
    // The name as the system knows it ("/" + name).
    QString SystemName() const { return FSystemName; }

private:
    QString FSystemName;
    int FSize = 0;
    int FMapping = -1;
    void *FView = nullptr;
    QString FError;
};
