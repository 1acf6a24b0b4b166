// The player's own error classes.
package tevix.errors {

public dynamic class StackOverflowError extends Error {
    public function StackOverflowError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = "StackOverflowError";
    }
}

public dynamic class ScriptTimeoutError extends Error {
    public function ScriptTimeoutError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = "ScriptTimeoutError";
    }
}

public dynamic class InvalidSWFError extends Error {
    public function InvalidSWFError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = "InvalidSWFError";
    }
}

}
