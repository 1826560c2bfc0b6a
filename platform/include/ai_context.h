/**
 * @file ai_context.h
 * @brief Key/value parameters that travel with a frame, a result or an event.
 */
#ifndef AI_HOST_AI_CONTEXT_H
#define AI_HOST_AI_CONTEXT_H

#include <map>
#include <string>

namespace norvi {

/**
 * @brief The keys of a frame, a result or an event; every value is text.
 *
 * The host describes each frame with one (see docs/embedding.md for the keys); results
 * come back with one.
 */
class AIContext {
public:
    /// An empty context.
    AIContext() = default;
    /// Destroys the context.
    virtual ~AIContext() = default;
    /// Copies every key.
    AIContext(const AIContext&) = default;
    /// Replaces every key with those of another context.
    AIContext& operator=(const AIContext&) = default;

    /**
     * @brief The value of a key.
     * @param key The key.
     * @return Its value, empty when absent.
     */
    std::string GetPara(const std::string& key) const;
    /**
     * @brief Sets a key, replacing an earlier value.
     * @param key   The key.
     * @param value Its new value.
     */
    void AddPara(const std::string& key, const std::string& value);
    /// Every key with its value, in key order.
    const std::map<std::string, std::string>& GetParas() const { return paras_; }

private:
    std::map<std::string, std::string> paras_;
};

}  // namespace norvi

#endif
