// The movies that movies import assets from: loaded outside the levels
// (each under an internal level number of its own), shared by every
// importer of the same URL, and gone with the root content.
#include "player/CorePlayer.h"

#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"
#include "player/movie/ScriptPlayer.h"

#include <algorithm>
#include <strings.h>

namespace coreplayer {

ContentSecurity CorePlayer::movieSecurity(const ScriptPlayer* movie) const {
    if (!movie || movie->url().empty())
        return rootContentSecurity(*this);
    // A movie known by a relative URL (as a script load names it) lies
    // where the root movie's relative URLs lead.
    const UrlResolution own = resolveUrl(movie->url(), nullptr);
    return contentSecurityFor(own.valid() ? own.url() : movie->url(), movie->getSWFVersion(),
                              (movie->attributes() & 0x01) != 0);
}

int CorePlayer::importLevel(ScriptPlayer* importer, const char* url, bool mayLoad) {
    if (!url || !url[0] || shutDown_ || aborted_)
        return -1;
    const UrlRequester requester = urlRequesterFor(movieSecurity(importer));
    // An import reads the other movie as a load into content does.
    const int access = checkUrlAccess(url, &requester, *this, 2, false);
    if (access != kAccessAllowed) {
        if (mayLoad)
            logLine("Cannot import the assets of " + std::string(url) + " into " + requester.url.url() +
                    ": the URL is refused (" + std::to_string(access) + ")\r\n");
        return -1;
    }
    if (ScriptPlayer* loaded = findDetachedMovieByUrl(url, &requester))
        for (const DetachedMovie& d : detachedMovies_)
            if (d.movie.get() == loaded)
                return d.level;
    return mayLoad ? loadIntoNewLevel(url, &requester) : -1;
}

ScriptPlayer* CorePlayer::importSource(int level) {
    for (const DetachedMovie& d : detachedMovies_)
        if (d.level == level)
            return d.movie.get();
    return nullptr;
}

ScriptPlayer* CorePlayer::findDetachedMovieByUrl(const std::string& url, const UrlRequester* requester) const {
    const UrlResolution resolved = resolveUrl(url, requester);
    if (!resolved.valid() || resolved.url().empty())
        return nullptr;
    for (const DetachedMovie& d : detachedMovies_)
        if (strcasecmp(d.movie->url().c_str(), resolved.url().c_str()) == 0)
            return d.movie.get();
    return nullptr;
}

int CorePlayer::loadIntoNewLevel(const std::string& url, const UrlRequester* requester) {
    if (shutDown_ || aborted_)
        return -1;
    const UrlResolution resolved = resolveUrl(url, requester);
    if (!resolved.valid())
        return -1;
    const int level = importLevelCounter_++;
    auto movie = std::make_unique<ScriptPlayer>(this);
    ScriptPlayer* m = movie.get();
    // It runs its definition tags, never a frame of its own: nothing of it
    // is shown but what importers place.
    m->setLevelMovie(true);
    // Only its assets are taken: its code (and document class) never runs.
    m->setCodeWithheld(true);
    m->setUrl(resolved.url());
    detachedMovies_.push_back(DetachedMovie{level, std::move(movie)});
    PlayerStreamRequest request;
    request.makeTarget = [m] { return std::make_unique<ScriptPlayerStreamTarget>(m); };
    if (!loadUrl(url, std::move(request), requester)) {
        logLine("Cannot import the assets of " + resolved.url() + ": the load did not start\r\n");
        detachedMovies_.erase(std::remove_if(detachedMovies_.begin(), detachedMovies_.end(),
                                             [m](const DetachedMovie& d) { return d.movie.get() == m; }),
                              detachedMovies_.end());
        return -1;
    }
    return level;
}

int CorePlayer::authorizeImport(ScriptPlayer* importer, ScriptPlayer* exporter) {
    if (!importer || !exporter || shutDown_)
        return 0;
    const ContentSecurity who = movieSecurity(importer);
    switch (who.sandbox) {
    case kSandboxApplication:
    case kSandboxRuntime:
    case kSandboxLocalTrusted:
    case kSandboxLocalWithFile: return 1;
    default: break;
    }
    UrlResolution target;
    if (!target.resolve(exporter->url()))
        return 0;
    // What is not read over the network (a local file the access check let
    // local-with-network content reach) needs no policy.
    if (target.kind() != UrlResolution::kHttp && target.kind() != UrlResolution::kFtp &&
        target.kind() != UrlResolution::kRtmp)
        return 1;
    const int32_t answer = policyCheck(exporter->url(), who);
    if (answer == -1)
        return 1;
    if (answer <= 0) {
        logLine(who.url + " may not import the assets of " + exporter->url() + "\r\n");
        return 0;
    }
    importPermissions_.push_back(ImportPermission{importer, answer});
    return -1;
}

void CorePlayer::pollImportPermissions() {
    if (importPermissions_.empty())
        return;
    // A decision may start other imports, which join the end.
    for (size_t i = 0; i < importPermissions_.size();) {
        const ImportPermission wait = importPermissions_[i];
        const int32_t answer = policyAnswer(wait.check);
        if (answer == 0) {
            i++;
            continue;
        }
        importPermissions_.erase(importPermissions_.begin() + std::ptrdiff_t(i));
        if (answer != 1)
            logLine(wait.importer->url() + " may not import the assets it asked for: no policy grants it\r\n");
        wait.importer->importPermission(answer == 1);
    }
}

void CorePlayer::unloadDetachedMovies() {
    importPermissions_.clear();
    // Their importers went first; what is left of their links ends here.
    std::vector<DetachedMovie> movies = std::move(detachedMovies_);
    detachedMovies_.clear();
    movies.clear();
}

} // namespace coreplayer
