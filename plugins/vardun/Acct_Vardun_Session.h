#pragma once
// The automation object and its login, shared by the plugin objects that connect to the same data
// folder as the same user. An object for another folder or user gets a server of its own, so that
// two plugin objects of one run never read or write each other's data folder. The object lives as
// long as a plugin object holds it.
#include "VardunServer.h"
#include <QString>
#include <memory>

struct TVardunSession {
    QString Key;
    std::unique_ptr<vardun::TVardunServer> Server;
    // True after a successful login; cleared by a Disconnect so that the next Connect logs in again.
    bool Initialised = false;
};

// The session of a data folder and user, when a plugin object holds one; nullptr otherwise.
std::shared_ptr<TVardunSession> FindVardunSession(const QString& key);
// Makes the session of a key around a new automation object.
std::shared_ptr<TVardunSession> AddVardunSession(const QString& key, std::unique_ptr<vardun::TVardunServer> server);

// The automation object of a programmatic identifier: "vardun61.global", "vardun68.global" or
// AltProgId, in any letter case; each comes with the job-entry operations. EVardunError
// "Invalid class string" for any other identifier.
std::unique_ptr<vardun::TVardunServer> CreateVardunAutomation(const QString& progId, const QString& altProgId);
