// Key/value parameters that travel with a frame, a result or an event.
#ifndef AI_HOST_AI_CONTEXT_H
#define AI_HOST_AI_CONTEXT_H

#include <map>
#include <string>

namespace norvi {

class AIContext {
public:
    AIContext() = default;
    virtual ~AIContext() = default;
    AIContext(const AIContext&) = default;
    AIContext& operator=(const AIContext&) = default;

    // The value of the key, empty when absent.
    std::string GetPara(const std::string& key) const;
    // Sets the key, replacing an earlier value.
    void AddPara(const std::string& key, const std::string& value);
    const std::map<std::string, std::string>& GetParas() const { return paras_; }

private:
    std::map<std::string, std::string> paras_;
};

}  // namespace norvi

#endif
