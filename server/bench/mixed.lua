-- wrk script: a write-heavy mix. One request in REGISTER_EVERY (default 10)
-- registers a new account; the rest are list requests of random seeded
-- accounts, each posting a little more than this thread last posted for that
-- account, so that most of them raise the best once it passes the seeded one.
local ids = {}
local last = {}
local hash0 = os.getenv("ACCOUNT_HASH")
local hash1 = os.getenv("LIST_HASH")
local file = os.getenv("IDS_FILE")
local registerEvery = tonumber(os.getenv("REGISTER_EVERY") or "10")  -- 0: never
local threads = 0
local made = 0

function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

function init(args)
  for line in io.lines(file) do ids[#ids + 1] = line end
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8), 16) or 0))
  run = string.format("%x", math.random(0, 0xFFFFF))  -- names differ between runs on one board
end

local headers = {["Content-Type"] = "application/x-www-form-urlencoded"}

function request()
  if registerEvery > 0 and math.random(registerEvery) == 1 then
    made = made + 1
    local name = "w" .. run .. "t" .. tid .. "n" .. made
    local body = "name=" .. name .. "&action=0&score=" .. math.random(0, 20000) .. "&difficulty=easy&hash=" .. hash0
    return wrk.format("POST", "/Vexta.php", headers, body)
  end
  local id = ids[math.random(#ids)]
  local score = (last[id] or math.random(0, 20000)) + math.random(1, 500)
  last[id] = score
  local body = "id=" .. id .. "&action=1&score=" .. score .. "&difficulty=easy&hash=" .. hash1
  return wrk.format("POST", "/Vexta.php", headers, body)
end
