#pragma once

// A FileDialogs double: records every request and answers from a script, in order.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "versari/fw/plugins/dialog.h"

namespace versari::fw::testing {

class ScriptedDialogs final : public dialog::FileDialogs {
  public:
    // One scripted answer: a choice, or the callback dropped unanswered.
    struct Step {
        dialog::Choice choice;
        bool drop = false;
    };
    static Step choose(std::filesystem::path path) { return {dialog::FilePath(std::move(path))}; }
    static Step choose_url(std::string url) { return {dialog::FilePath::url(std::move(url))}; }
    static Step cancel() { return {std::nullopt}; }
    static Step drop() { return {std::nullopt, true}; }

    // With `hold`, requests wait unanswered until answer_held() (to overlap calls).
    void script(Step step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }
    void hold() { held_mode_ = true; }

    struct Request {
        std::string kind;  // "save" or "folder"
        dialog::SaveRequest save;
    };
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

    // Answers the held requests in reverse order of arrival, each with the next scripted step.
    void answer_held() {
        std::vector<dialog::ChoiceDone> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto it = held.rbegin(); it != held.rend(); ++it) answer(std::move(*it));
    }

    void save_file(Window*, const dialog::SaveRequest& request, dialog::ChoiceDone done) override {
        record({"save", request}, std::move(done));
    }
    void pick_folder(Window*, const std::string& title, dialog::ChoiceDone done) override {
        record({"folder", {.title = title, .suggested_name = {}, .filter = {}}}, std::move(done));
    }

  private:
    void record(Request request, dialog::ChoiceDone done) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            if (held_mode_) {
                held_.push_back(std::move(done));
                return;
            }
        }
        answer(std::move(done));
    }

    void answer(dialog::ChoiceDone done) {
        Step step;
        {
            std::lock_guard lock(mutex_);
            if (!steps_.empty()) {
                step = std::move(steps_.front());
                steps_.pop_front();
            }
        }
        if (!step.drop) done(std::move(step.choice));
    }

    mutable std::mutex mutex_;
    std::deque<Step> steps_;
    std::vector<Request> requests_;
    std::vector<dialog::ChoiceDone> held_;
    bool held_mode_ = false;
};

}  // namespace versari::fw::testing
