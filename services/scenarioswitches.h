#pragma once
#include <QString>
#include <QStringList>

#include <mutex>

// Switches a test flips to make the routes answer the unusual ways the real services may.
struct Switches
{
    enum class Poems
    {
        Own,     // lines the stand-in makes from the picture
        Given,   // exactly `poems`, possibly none
        Missing, // "data" without "poems"
    };

    bool recordIdAsNumber = false; // addImageCaption answers "id" as a JSON number
    int listCount = -1;            // getImageCaption's "count"; -1: the true count
    Poems poemsMode = Poems::Own;
    QStringList poems;
    bool singleUseAiKeys = false; // an access key is good for one generation
    QString avatarUrl;            // "headImg"; empty: the stand-in's own picture
    qint64 visionClockOffset = 0; // seconds added to the clock of the vision check
};

class ScenarioSwitches
{
public:
    Switches current() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_switches;
    }
    template<typename Change>
    void change(Change change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_switches);
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_switches = Switches();
    }

private:
    mutable std::mutex m_mutex;
    Switches m_switches;
};
